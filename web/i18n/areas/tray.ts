import type { AreaTable } from "../tables";

export default {
  de: { "tray.open": "Kavrin öffnen", "tray.quick": "Schnellzugriff", "tray.quit": "Beenden" },
  en: { "tray.open": "Open Kavrin", "tray.quick": "Quick access", "tray.quit": "Quit" },
  fr: { "tray.open": "Ouvrir Kavrin", "tray.quick": "Accès rapide", "tray.quit": "Quitter" },
  es: { "tray.open": "Abrir Kavrin", "tray.quick": "Acceso rápido", "tray.quit": "Salir" },
  it: { "tray.open": "Apri Kavrin", "tray.quick": "Accesso rapido", "tray.quit": "Esci" },
} satisfies AreaTable;
