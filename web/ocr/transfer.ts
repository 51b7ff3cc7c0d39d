/** The pictures among the data of a paste or a drop. */

/** The image files of a paste or drop, in their order; none without data. */
export function imageFilesOf(transfer: DataTransfer | null | undefined): File[] {
  if (!transfer) return [];
  const isImage = (file: File | null): file is File => !!file && file.type.startsWith("image/");
  const files = [...(transfer.files ?? [])].filter(isImage);
  if (files.length > 0) return files;
  // Some clipboards list a copied picture only as an item, not among the files.
  return [...(transfer.items ?? [])]
    .filter((item) => item.kind === "file")
    .map((item) => item.getAsFile())
    .filter(isImage);
}
