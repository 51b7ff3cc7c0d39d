/** The AI dialog as the main window mounts it: shown while a request is open. */
import { useStore } from "zustand";
import { AiDialog } from "./AiDialog";
import { acceptAiResult, aiDialogStore, closeAiDialog, isAiSourceStale } from "./dialog";

export function AiDialogHost({ openSettings }: { openSettings(): void }) {
  const request = useStore(aiDialogStore, (s) => s.request);
  if (!request) return null;
  return (
    <AiDialog
      mode={request.mode}
      scope={request.scope}
      source={request.source}
      stale={() => isAiSourceStale(request)}
      onAccept={(text) => acceptAiResult(request, text)}
      onClose={closeAiDialog}
      onOpenSettings={() => {
        closeAiDialog();
        openSettings();
      }}
    />
  );
}
