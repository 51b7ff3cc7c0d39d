// A generated team folder for the team benchmarks: `members` members (the founder first), one
// area that a group of everyone may edit, and content entries until `entries` entries in all.
// `load` is a vite server's ssrLoadModule for the page's team modules. With `keys`, the area
// gets a real key wrapped for every member and the items are real sealed blocks; without, the
// items are placeholders that only the replay's bookkeeping looks at.
export async function generateTeamFolder(
  load,
  { founder, members = 20, entries, items = 500, keys = false },
) {
  const { generateIdentity, publicIdentity, signRecord, newAreaKey, sealContent, wrapAreaKey } =
    await load("/team/crypto.ts");
  const { fileHash, logPath, recordText, writeGenesis } = await load("/team/records.ts");
  const { memoryFolder } = await load("/team/memory_folder.ts");

  const first = founder ?? (await generateIdentity());
  const others = await Promise.all(Array.from({ length: members - 1 }, () => generateIdentity()));
  const people = [first, ...others];
  const folder = memoryFolder();
  await writeGenesis(folder, first, "Bench", "bench-team", "Founder");
  const counts = new Map();
  const prevs = new Map();
  let written = 0;
  const write = async (me, kind, data) => {
    const seq = (counts.get(me.id) ?? 0) + 1;
    const body = {
      seq,
      prev: prevs.get(me.id) ?? null,
      deps: Object.fromEntries(counts),
      kind,
      data,
      at: Date.now(),
    };
    const text = recordText(await signRecord(me, body));
    folder.files.set(logPath(me.id, seq), text);
    counts.set(me.id, seq);
    prevs.set(me.id, await fileHash(text));
    written++;
  };
  for (const [i, member] of others.entries()) {
    await write(first, "member-add", { identity: publicIdentity(member), name: `Member ${i + 1}` });
  }
  await write(first, "area-create", { area: { id: "area", name: "Area" } });
  const key = keys ? newAreaKey("area", 1) : null;
  if (key) {
    const wrapped = [];
    for (const person of people) wrapped.push(await wrapAreaKey(key, publicIdentity(person)));
    await write(first, "keys", { areaId: "area", gen: 1, wrapped });
  }
  await write(first, "group-set", { id: "all", name: "All", memberIds: people.map((p) => p.id) });
  await write(first, "grant-set", {
    areaId: "area",
    subject: { kind: "group", id: "all" },
    right: "edit",
  });
  const placeholder = { gen: 1, iv: "AAAAAAAAAAAAAAAA", data: "x".repeat(200) };
  for (let i = 0; written < entries; i++) {
    const itemId = `bench-item-${String(i % items).padStart(4, "0")}`;
    const block = {
      v: 1,
      kind: "snippet",
      id: itemId,
      title: `Block ${i % items}`,
      content: `Text ${i}`,
      version: 1,
    };
    const sealed = key ? await sealContent(key, JSON.stringify(block)) : placeholder;
    await write(people[i % members], "content", { areaId: "area", itemId, sealed });
  }
  return { folder, people };
}
