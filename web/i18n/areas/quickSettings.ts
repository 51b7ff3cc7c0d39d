import type { AreaTable } from "../tables";

// The quick-access tab of the settings dialog.
export default {
  de: {
    "settings.quickOn": "Schnellzugriff per Tastenkürzel",
    "settings.quickOnHint":
      "Öffnet aus jedem Programm ein kleines Suchfenster für Bausteine und Prompts.",
    "settings.quickKey": "Tastenkürzel",
    "settings.quickPress": "Taste drücken …",
    "settings.quickChange": "Ändern",
    "settings.quickDefault": "Standard",
    "settings.quickActive": "Aktiv: {key}",
    "settings.quickTaken":
      "Dieses Kürzel ist von einem anderen Programm belegt. Wähle ein anderes.",
    "settings.quickInvalid": "Dieses Kürzel wird nicht unterstützt.",
    "settings.quickNeedMod": "Bitte Strg, Alt oder die Windows-Taste mit einer Taste kombinieren.",
    "settings.quickUnavailable": "Der Schnellzugriff gibt es nur in der Desktop-App.",
    "settings.quickBackground": "Im Hintergrund weiterlaufen",
    "settings.quickBackgroundHint":
      "Beim Schließen des Fensters bleibt das Programm als Symbol im Infobereich. Beenden über das Menü des Symbols.",
    "settings.quickPaste": "Nach dem Wählen automatisch einfügen",
    "settings.quickPasteHint":
      "Fügt den Text mit Strg+V in das Programm ein, aus dem du den Schnellzugriff geöffnet hast. Sonst liegt er nur in der Zwischenablage.",
    "settings.quickPasteLinux":
      "Automatisches Einfügen gibt es nur unter Windows. Unter Linux wird der Text in die Zwischenablage kopiert.",
  },
  en: {
    "settings.quickOn": "Quick access with a keyboard shortcut",
    "settings.quickOnHint": "Opens a small search window for blocks and prompts from any program.",
    "settings.quickKey": "Keyboard shortcut",
    "settings.quickPress": "Press a key …",
    "settings.quickChange": "Change",
    "settings.quickDefault": "Default",
    "settings.quickActive": "Active: {key}",
    "settings.quickTaken": "Another program already uses this shortcut. Choose a different one.",
    "settings.quickInvalid": "This shortcut is not supported.",
    "settings.quickNeedMod": "Please combine Ctrl, Alt or the Windows key with another key.",
    "settings.quickUnavailable": "Quick access is only available in the desktop app.",
    "settings.quickBackground": "Keep running in the background",
    "settings.quickBackgroundHint":
      "When you close the window, the program stays in the notification area. Quit it from the icon's menu.",
    "settings.quickPaste": "Paste automatically after choosing",
    "settings.quickPasteHint":
      "Pastes the text with Ctrl+V into the program you opened quick access from. Otherwise it is only placed on the clipboard.",
    "settings.quickPasteLinux":
      "Automatic pasting is only available on Windows. On Linux the text is copied to the clipboard.",
  },
  fr: {
    "settings.quickOn": "Accès rapide par raccourci clavier",
    "settings.quickOnHint":
      "Ouvre depuis n'importe quel programme une petite fenêtre de recherche de blocs et de prompts.",
    "settings.quickKey": "Raccourci clavier",
    "settings.quickPress": "Appuyez sur une touche …",
    "settings.quickChange": "Modifier",
    "settings.quickDefault": "Par défaut",
    "settings.quickActive": "Actif : {key}",
    "settings.quickTaken": "Un autre programme utilise déjà ce raccourci. Choisissez-en un autre.",
    "settings.quickInvalid": "Ce raccourci n'est pas pris en charge.",
    "settings.quickNeedMod": "Combinez Ctrl, Alt ou la touche Windows avec une autre touche.",
    "settings.quickUnavailable": "L'accès rapide n'existe que dans l'application de bureau.",
    "settings.quickBackground": "Continuer en arrière-plan",
    "settings.quickBackgroundHint":
      "À la fermeture de la fenêtre, le programme reste dans la zone de notification. Quittez-le depuis le menu de l'icône.",
    "settings.quickPaste": "Coller automatiquement après le choix",
    "settings.quickPasteHint":
      "Colle le texte avec Ctrl+V dans le programme depuis lequel vous avez ouvert l'accès rapide. Sinon, il est seulement placé dans le presse-papiers.",
    "settings.quickPasteLinux":
      "Le collage automatique n'existe que sous Windows. Sous Linux, le texte est copié dans le presse-papiers.",
  },
  es: {
    "settings.quickOn": "Acceso rápido con un atajo de teclado",
    "settings.quickOnHint":
      "Abre desde cualquier programa una pequeña ventana de búsqueda de bloques y prompts.",
    "settings.quickKey": "Atajo de teclado",
    "settings.quickPress": "Pulsa una tecla …",
    "settings.quickChange": "Cambiar",
    "settings.quickDefault": "Predeterminado",
    "settings.quickActive": "Activo: {key}",
    "settings.quickTaken": "Otro programa ya usa este atajo. Elige otro.",
    "settings.quickInvalid": "Este atajo no es compatible.",
    "settings.quickNeedMod": "Combina Ctrl, Alt o la tecla Windows con otra tecla.",
    "settings.quickUnavailable":
      "El acceso rápido solo está disponible en la aplicación de escritorio.",
    "settings.quickBackground": "Seguir en segundo plano",
    "settings.quickBackgroundHint":
      "Al cerrar la ventana, el programa queda en el área de notificación. Se cierra desde el menú del icono.",
    "settings.quickPaste": "Pegar automáticamente tras elegir",
    "settings.quickPasteHint":
      "Pega el texto con Ctrl+V en el programa desde el que abriste el acceso rápido. Si no, solo queda en el portapapeles.",
    "settings.quickPasteLinux":
      "El pegado automático solo está disponible en Windows. En Linux el texto se copia al portapapeles.",
  },
  it: {
    "settings.quickOn": "Accesso rapido con una scorciatoia da tastiera",
    "settings.quickOnHint":
      "Apre da qualsiasi programma una piccola finestra di ricerca per blocchi e prompt.",
    "settings.quickKey": "Scorciatoia da tastiera",
    "settings.quickPress": "Premi un tasto …",
    "settings.quickChange": "Cambia",
    "settings.quickDefault": "Predefinita",
    "settings.quickActive": "Attiva: {key}",
    "settings.quickTaken": "Un altro programma usa già questa scorciatoia. Scegline un'altra.",
    "settings.quickInvalid": "Questa scorciatoia non è supportata.",
    "settings.quickNeedMod": "Combina Ctrl, Alt o il tasto Windows con un altro tasto.",
    "settings.quickUnavailable": "L'accesso rapido è disponibile solo nell'app desktop.",
    "settings.quickBackground": "Continua in background",
    "settings.quickBackgroundHint":
      "Chiudendo la finestra, il programma resta nell'area di notifica. Si chiude dal menu dell'icona.",
    "settings.quickPaste": "Incolla automaticamente dopo la scelta",
    "settings.quickPasteHint":
      "Incolla il testo con Ctrl+V nel programma da cui hai aperto l'accesso rapido. Altrimenti resta solo negli appunti.",
    "settings.quickPasteLinux":
      "L'incollaggio automatico è disponibile solo su Windows. Su Linux il testo viene copiato negli appunti.",
  },
} satisfies AreaTable;
