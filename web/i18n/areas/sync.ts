import type { AreaTable } from "../tables";

export default {
  de: {
    "sync.section": "Synchronisierung",
    "sync.hint":
      "Hält Bausteine, Projekte und Prompts auf deinen Geräten gleich. Wähle einen Ordner, den dein Cloud-Dienst synchronisiert (Google Drive, Dropbox, OneDrive …). Die App legt dort eine verschlüsselte Datei ab. Lose Tabs und Fenstereinstellungen bleiben auf dem Gerät.",
    "sync.choose": "Ordner wählen…",
    "sync.change": "Ordner ändern…",
    "sync.folder": "Ordner",
    "sync.now": "Jetzt synchronisieren",
    "sync.busy": "Synchronisiere…",
    "sync.stop": "Beenden",
    "sync.stopHint":
      "Beendet die Synchronisierung auf diesem Gerät. Deine Daten und die Datei im Ordner bleiben erhalten.",
    "sync.last": "Zuletzt synchronisiert: {time}",
    "sync.never": "Noch nicht synchronisiert",
    "sync.conflicts":
      "{n} Einträge wurden an beiden Orten geändert. Die andere Fassung ist als Kopie mit „(Konflikt)“ erhalten.",
    "sync.conflictLabel": "Konflikt",
    "sync.pickTitle": "Ordner für die Synchronisierung wählen",
    "sync.force": "Datei durch diesen Stand ersetzen …",
    "sync.forceTitle": "Sync-Datei ersetzen",
    "sync.forceAsk":
      "Die Sync-Datei wird durch den Stand dieses Geräts ersetzt. Änderungen, die es nur in der jetzigen Datei gibt, gehen verloren. Deine anderen Geräte müssen danach denselben Sync-Schlüssel verwenden wie dieses. Fortfahren?",
    "sync.forceOk": "Ersetzen",
    "sync.drive": "Google Drive verbinden…",
    "sync.driveHint":
      "Oder ohne Ordner: bei Google anmelden. Die Datei liegt im versteckten App-Bereich deines Google Drive. Sie erscheint in keiner Dateiliste, und die App sieht deine anderen Dateien nicht.",
    "sync.account": "Google Drive: {account}",
    "sync.reconnect": "Neu anmelden…",
    "sync.id":
      "Sync-ID: {id}. Sie muss auf allen Geräten gleich sein, die miteinander synchronisieren.",
    "sync.secretTitle": "Sync-Schlüssel",
    "sync.secretHint":
      "Der Sync-Schlüssel verschlüsselt die Sync-Datei. Lege ihn auf dem ersten Gerät an und gib ihn auf deinen anderen Geräten ein.",
    "sync.secretCreate": "Sync-Schlüssel anlegen",
    "sync.secretEnter": "Schlüssel von einem anderen Gerät eingeben…",
    "sync.secretChange": "Anderen Sync-Schlüssel eingeben…",
    "sync.secretField": "Sync-Schlüssel",
    "sync.secretSave": "Übernehmen",
    "sync.secretInvalid":
      "Das ist kein Sync-Schlüssel. Übernimm ihn genau so, wie ihn dein erstes Gerät angezeigt hat.",
    "sync.secretShown":
      "Das ist dein Sync-Schlüssel. Kopiere ihn jetzt und gib ihn auf deinen anderen Geräten ein; er wird nicht noch einmal angezeigt.",
    "sync.secretCopy": "Kopieren",
    "sync.secretCopied": "Kopiert",
    "sync.secretDone": "Fertig",
    "sync.err.format":
      "In diesem Ordner liegt eine Datei mit dem Namen der Sync-Datei, die aber nicht von Kavrin stammt.",
    "sync.err.newer": "Die Sync-Datei stammt von einer neueren Version. Bitte aktualisiere Kavrin.",
    "sync.err.key":
      "Die Sync-Datei lässt sich mit dem Sync-Schlüssel dieses Geräts nicht öffnen. Alle Geräte müssen denselben Sync-Schlüssel verwenden; auch eine veränderte Datei führt zu dieser Meldung. Du kannst die Datei durch den Stand dieses Geräts ersetzen.",
    "sync.err.corrupt":
      "Die Sync-Datei ist beschädigt oder unvollständig und lässt sich nicht lesen. Du kannst sie durch den Stand dieses Geräts ersetzen.",
    "sync.err.nosk":
      "Auf diesem Gerät gibt es keinen Sync-Schlüssel, daher kann die Synchronisierung nicht starten.",
    "sync.err.auth":
      "Der Zugriff auf Google Drive ist abgelaufen oder wurde widerrufen. Bitte melde dich neu an.",
    "sync.err.denied": "Die Anmeldung bei Google wurde abgebrochen oder abgelehnt.",
    "sync.err.timeout": "Die Anmeldung bei Google hat zu lange gedauert. Bitte versuche es erneut.",
    "sync.err.state": "Die Antwort von Google ließ sich nicht zuordnen. Bitte versuche es erneut.",
    "sync.err.config": "Google Drive ist in dieser Version nicht eingerichtet.",
    "sync.err.io": "Der Ordner ist nicht erreichbar oder nicht beschreibbar.",
  },
  en: {
    "sync.section": "Sync",
    "sync.hint":
      "Keeps blocks, projects and prompts the same on your devices. Pick a folder that your cloud service keeps in sync (Google Drive, Dropbox, OneDrive …). The app stores an encrypted file there. Loose tabs and window settings stay on the device.",
    "sync.choose": "Choose folder…",
    "sync.change": "Change folder…",
    "sync.folder": "Folder",
    "sync.now": "Sync now",
    "sync.busy": "Syncing…",
    "sync.stop": "Stop",
    "sync.stopHint": "Stops syncing on this device. Your data and the file in the folder are kept.",
    "sync.last": "Last synced: {time}",
    "sync.never": "Not synced yet",
    "sync.conflicts":
      "{n} items were changed in both places. The other version is kept as a copy marked “(conflict)”.",
    "sync.conflictLabel": "conflict",
    "sync.pickTitle": "Choose the folder for syncing",
    "sync.force": "Replace file with this state …",
    "sync.forceTitle": "Replace sync file",
    "sync.forceAsk":
      "The sync file will be replaced with the state of this device. Changes that exist only in the current file will be lost. Your other devices must then use the same sync secret as this one. Continue?",
    "sync.forceOk": "Replace",
    "sync.drive": "Connect Google Drive…",
    "sync.driveHint":
      "Or without a folder: sign in to Google. The file is stored in the hidden app area of your Google Drive. It does not show up in any file list, and the app cannot see your other files.",
    "sync.account": "Google Drive: {account}",
    "sync.reconnect": "Sign in again…",
    "sync.id": "Sync ID: {id}. It must be the same on all devices that sync with each other.",
    "sync.secretTitle": "Sync secret",
    "sync.secretHint":
      "The sync secret encrypts the sync file. Create it on your first device and enter it on your other devices.",
    "sync.secretCreate": "Create sync secret",
    "sync.secretEnter": "Enter the secret from another device…",
    "sync.secretChange": "Enter another sync secret…",
    "sync.secretField": "Sync secret",
    "sync.secretSave": "Use this secret",
    "sync.secretInvalid":
      "That is not a sync secret. Copy it exactly as your first device showed it.",
    "sync.secretShown":
      "This is your sync secret. Copy it now and enter it on your other devices; it is not shown again.",
    "sync.secretCopy": "Copy",
    "sync.secretCopied": "Copied",
    "sync.secretDone": "Done",
    "sync.err.format":
      "A file with the name of the sync file is in this folder, but it was not created by Kavrin.",
    "sync.err.newer": "The sync file comes from a newer version. Please update Kavrin.",
    "sync.err.key":
      "The sync file cannot be opened with this device's sync secret. All devices must use the same sync secret; a modified file causes this message too. You can replace the file with the state of this device.",
    "sync.err.corrupt":
      "The sync file is damaged or incomplete and cannot be read. You can replace it with the state of this device.",
    "sync.err.nosk": "There is no sync secret on this device, so syncing cannot start.",
    "sync.err.auth": "Access to Google Drive has expired or was revoked. Please sign in again.",
    "sync.err.denied": "Signing in to Google was cancelled or denied.",
    "sync.err.timeout": "Signing in to Google took too long. Please try again.",
    "sync.err.state": "The answer from Google could not be matched. Please try again.",
    "sync.err.config": "Google Drive is not set up in this version.",
    "sync.err.io": "The folder is not reachable or not writable.",
  },
  fr: {
    "sync.section": "Synchronisation",
    "sync.hint":
      "Garde les blocs, les projets et les prompts identiques sur tes appareils. Choisis un dossier que ton service cloud synchronise (Google Drive, Dropbox, OneDrive …). L'application y enregistre un fichier chiffré. Les onglets libres et les réglages de fenêtre restent sur l'appareil.",
    "sync.choose": "Choisir un dossier…",
    "sync.change": "Changer de dossier…",
    "sync.folder": "Dossier",
    "sync.now": "Synchroniser maintenant",
    "sync.busy": "Synchronisation…",
    "sync.stop": "Arrêter",
    "sync.stopHint":
      "Arrête la synchronisation sur cet appareil. Tes données et le fichier dans le dossier sont conservés.",
    "sync.last": "Dernière synchronisation : {time}",
    "sync.never": "Pas encore synchronisé",
    "sync.conflicts":
      "{n} éléments ont été modifiés aux deux endroits. L'autre version est conservée comme copie marquée « (conflit) ».",
    "sync.conflictLabel": "conflit",
    "sync.pickTitle": "Choisir le dossier de synchronisation",
    "sync.force": "Remplacer le fichier par cet état …",
    "sync.forceTitle": "Remplacer le fichier de synchronisation",
    "sync.forceAsk":
      "Le fichier de synchronisation sera remplacé par l'état de cet appareil. Les modifications qui n'existent que dans le fichier actuel seront perdues. Tes autres appareils devront ensuite utiliser la même clé de synchronisation que celui-ci. Continuer ?",
    "sync.forceOk": "Remplacer",
    "sync.drive": "Connecter Google Drive…",
    "sync.driveHint":
      "Ou sans dossier : connecte-toi à Google. Le fichier est enregistré dans l'espace caché de l'application de ton Google Drive. Il n'apparaît dans aucune liste de fichiers, et l'application ne voit pas tes autres fichiers.",
    "sync.account": "Google Drive : {account}",
    "sync.reconnect": "Se reconnecter…",
    "sync.id":
      "ID de synchronisation : {id}. Il doit être le même sur tous les appareils qui se synchronisent entre eux.",
    "sync.secretTitle": "Clé de synchronisation",
    "sync.secretHint":
      "La clé de synchronisation chiffre le fichier de synchronisation. Crée-la sur ton premier appareil et saisis-la sur tes autres appareils.",
    "sync.secretCreate": "Créer une clé de synchronisation",
    "sync.secretEnter": "Saisir la clé d'un autre appareil…",
    "sync.secretChange": "Saisir une autre clé de synchronisation…",
    "sync.secretField": "Clé de synchronisation",
    "sync.secretSave": "Utiliser cette clé",
    "sync.secretInvalid":
      "Ce n'est pas une clé de synchronisation. Recopie-la exactement comme ton premier appareil l'a affichée.",
    "sync.secretShown":
      "Voici ta clé de synchronisation. Copie-la maintenant et saisis-la sur tes autres appareils ; elle ne sera plus affichée.",
    "sync.secretCopy": "Copier",
    "sync.secretCopied": "Copié",
    "sync.secretDone": "Terminé",
    "sync.err.format":
      "Un fichier portant le nom du fichier de synchronisation se trouve dans ce dossier, mais il n'a pas été créé par Kavrin.",
    "sync.err.newer":
      "Le fichier de synchronisation provient d'une version plus récente. Mets Kavrin à jour.",
    "sync.err.key":
      "Le fichier de synchronisation ne peut pas être ouvert avec la clé de synchronisation de cet appareil. Tous les appareils doivent utiliser la même clé ; un fichier modifié provoque aussi ce message. Tu peux remplacer le fichier par l'état de cet appareil.",
    "sync.err.corrupt":
      "Le fichier de synchronisation est endommagé ou incomplet et ne peut pas être lu. Tu peux le remplacer par l'état de cet appareil.",
    "sync.err.nosk":
      "Il n'y a pas de clé de synchronisation sur cet appareil, la synchronisation ne peut donc pas démarrer.",
    "sync.err.auth": "L'accès à Google Drive a expiré ou a été révoqué. Reconnecte-toi.",
    "sync.err.denied": "La connexion à Google a été annulée ou refusée.",
    "sync.err.timeout": "La connexion à Google a pris trop de temps. Réessaie.",
    "sync.err.state": "La réponse de Google n'a pas pu être associée. Réessaie.",
    "sync.err.config": "Google Drive n'est pas configuré dans cette version.",
    "sync.err.io": "Le dossier n'est pas accessible ou n'est pas accessible en écriture.",
  },
  es: {
    "sync.section": "Sincronización",
    "sync.hint":
      "Mantiene iguales los bloques, proyectos y prompts en tus dispositivos. Elige una carpeta que tu servicio en la nube sincronice (Google Drive, Dropbox, OneDrive …). La aplicación guarda allí un archivo cifrado. Las pestañas sueltas y los ajustes de ventana se quedan en el dispositivo.",
    "sync.choose": "Elegir carpeta…",
    "sync.change": "Cambiar carpeta…",
    "sync.folder": "Carpeta",
    "sync.now": "Sincronizar ahora",
    "sync.busy": "Sincronizando…",
    "sync.stop": "Detener",
    "sync.stopHint":
      "Detiene la sincronización en este dispositivo. Tus datos y el archivo de la carpeta se conservan.",
    "sync.last": "Última sincronización: {time}",
    "sync.never": "Aún no sincronizado",
    "sync.conflicts":
      "{n} elementos se cambiaron en ambos sitios. La otra versión se conserva como copia marcada «(conflicto)».",
    "sync.conflictLabel": "conflicto",
    "sync.pickTitle": "Elegir la carpeta para sincronizar",
    "sync.force": "Reemplazar el archivo por este estado …",
    "sync.forceTitle": "Reemplazar el archivo de sincronización",
    "sync.forceAsk":
      "El archivo de sincronización se reemplazará por el estado de este dispositivo. Los cambios que solo existen en el archivo actual se perderán. Después, tus otros dispositivos deben usar la misma clave de sincronización que este. ¿Continuar?",
    "sync.forceOk": "Reemplazar",
    "sync.drive": "Conectar Google Drive…",
    "sync.driveHint":
      "O sin carpeta: inicia sesión en Google. El archivo se guarda en el área oculta de la aplicación de tu Google Drive. No aparece en ninguna lista de archivos y la aplicación no puede ver tus otros archivos.",
    "sync.account": "Google Drive: {account}",
    "sync.reconnect": "Volver a iniciar sesión…",
    "sync.id":
      "ID de sincronización: {id}. Debe ser el mismo en todos los dispositivos que se sincronizan entre sí.",
    "sync.secretTitle": "Clave de sincronización",
    "sync.secretHint":
      "La clave de sincronización cifra el archivo de sincronización. Créala en tu primer dispositivo e introdúcela en los demás.",
    "sync.secretCreate": "Crear clave de sincronización",
    "sync.secretEnter": "Introducir la clave de otro dispositivo…",
    "sync.secretChange": "Introducir otra clave de sincronización…",
    "sync.secretField": "Clave de sincronización",
    "sync.secretSave": "Usar esta clave",
    "sync.secretInvalid":
      "Eso no es una clave de sincronización. Cópiala exactamente como la mostró tu primer dispositivo.",
    "sync.secretShown":
      "Esta es tu clave de sincronización. Cópiala ahora e introdúcela en tus otros dispositivos; no se volverá a mostrar.",
    "sync.secretCopy": "Copiar",
    "sync.secretCopied": "Copiada",
    "sync.secretDone": "Hecho",
    "sync.err.format":
      "En esta carpeta hay un archivo con el nombre del archivo de sincronización, pero no lo creó Kavrin.",
    "sync.err.newer":
      "El archivo de sincronización procede de una versión más reciente. Actualiza Kavrin.",
    "sync.err.key":
      "El archivo de sincronización no se puede abrir con la clave de sincronización de este dispositivo. Todos los dispositivos deben usar la misma clave; un archivo modificado también produce este mensaje. Puedes reemplazar el archivo por el estado de este dispositivo.",
    "sync.err.corrupt":
      "El archivo de sincronización está dañado o incompleto y no se puede leer. Puedes reemplazarlo por el estado de este dispositivo.",
    "sync.err.nosk":
      "No hay ninguna clave de sincronización en este dispositivo, así que la sincronización no puede empezar.",
    "sync.err.auth":
      "El acceso a Google Drive ha caducado o se ha revocado. Vuelve a iniciar sesión.",
    "sync.err.denied": "El inicio de sesión en Google se canceló o se denegó.",
    "sync.err.timeout": "El inicio de sesión en Google tardó demasiado. Inténtalo de nuevo.",
    "sync.err.state": "No se pudo asociar la respuesta de Google. Inténtalo de nuevo.",
    "sync.err.config": "Google Drive no está configurado en esta versión.",
    "sync.err.io": "La carpeta no está accesible o no se puede escribir en ella.",
  },
  it: {
    "sync.section": "Sincronizzazione",
    "sync.hint":
      "Mantiene uguali blocchi, progetti e prompt sui tuoi dispositivi. Scegli una cartella che il tuo servizio cloud sincronizza (Google Drive, Dropbox, OneDrive …). L'app vi salva un file cifrato. Le schede sciolte e le impostazioni della finestra restano sul dispositivo.",
    "sync.choose": "Scegli cartella…",
    "sync.change": "Cambia cartella…",
    "sync.folder": "Cartella",
    "sync.now": "Sincronizza ora",
    "sync.busy": "Sincronizzazione…",
    "sync.stop": "Interrompi",
    "sync.stopHint":
      "Interrompe la sincronizzazione su questo dispositivo. I tuoi dati e il file nella cartella restano.",
    "sync.last": "Ultima sincronizzazione: {time}",
    "sync.never": "Non ancora sincronizzato",
    "sync.conflicts":
      "{n} elementi sono stati modificati in entrambi i posti. L'altra versione è conservata come copia contrassegnata «(conflitto)».",
    "sync.conflictLabel": "conflitto",
    "sync.pickTitle": "Scegli la cartella per la sincronizzazione",
    "sync.force": "Sostituisci il file con questo stato …",
    "sync.forceTitle": "Sostituisci il file di sincronizzazione",
    "sync.forceAsk":
      "Il file di sincronizzazione sarà sostituito con lo stato di questo dispositivo. Le modifiche presenti solo nel file attuale andranno perse. Gli altri dispositivi dovranno poi usare la stessa chiave di sincronizzazione di questo. Continuare?",
    "sync.forceOk": "Sostituisci",
    "sync.drive": "Collega Google Drive…",
    "sync.driveHint":
      "Oppure senza cartella: accedi a Google. Il file viene salvato nell'area nascosta dell'app del tuo Google Drive. Non compare in nessun elenco di file e l'app non vede gli altri tuoi file.",
    "sync.account": "Google Drive: {account}",
    "sync.reconnect": "Accedi di nuovo…",
    "sync.id":
      "ID di sincronizzazione: {id}. Deve essere uguale su tutti i dispositivi che si sincronizzano tra loro.",
    "sync.secretTitle": "Chiave di sincronizzazione",
    "sync.secretHint":
      "La chiave di sincronizzazione cifra il file di sincronizzazione. Creala sul primo dispositivo e inseriscila sugli altri.",
    "sync.secretCreate": "Crea chiave di sincronizzazione",
    "sync.secretEnter": "Inserisci la chiave di un altro dispositivo…",
    "sync.secretChange": "Inserisci un'altra chiave di sincronizzazione…",
    "sync.secretField": "Chiave di sincronizzazione",
    "sync.secretSave": "Usa questa chiave",
    "sync.secretInvalid":
      "Questa non è una chiave di sincronizzazione. Copiala esattamente come l'ha mostrata il primo dispositivo.",
    "sync.secretShown":
      "Questa è la tua chiave di sincronizzazione. Copiala ora e inseriscila sugli altri dispositivi; non verrà mostrata di nuovo.",
    "sync.secretCopy": "Copia",
    "sync.secretCopied": "Copiata",
    "sync.secretDone": "Fatto",
    "sync.err.format":
      "In questa cartella c'è un file con il nome del file di sincronizzazione, ma non è stato creato da Kavrin.",
    "sync.err.newer":
      "Il file di sincronizzazione proviene da una versione più recente. Aggiorna Kavrin.",
    "sync.err.key":
      "Il file di sincronizzazione non si può aprire con la chiave di sincronizzazione di questo dispositivo. Tutti i dispositivi devono usare la stessa chiave; anche un file modificato causa questo messaggio. Puoi sostituire il file con lo stato di questo dispositivo.",
    "sync.err.corrupt":
      "Il file di sincronizzazione è danneggiato o incompleto e non si può leggere. Puoi sostituirlo con lo stato di questo dispositivo.",
    "sync.err.nosk":
      "Su questo dispositivo non c'è una chiave di sincronizzazione, quindi la sincronizzazione non può partire.",
    "sync.err.auth": "L'accesso a Google Drive è scaduto o è stato revocato. Accedi di nuovo.",
    "sync.err.denied": "L'accesso a Google è stato annullato o negato.",
    "sync.err.timeout": "L'accesso a Google ha richiesto troppo tempo. Riprova.",
    "sync.err.state": "Non è stato possibile associare la risposta di Google. Riprova.",
    "sync.err.config": "Google Drive non è configurato in questa versione.",
    "sync.err.io": "La cartella non è raggiungibile o non è scrivibile.",
  },
} satisfies AreaTable;
