import { describe, expect, it } from "vitest";
import { MemoryStorage } from "../testing/memoryStorage";
import {
  defaultSpeechSettings,
  loadSpeechSettings,
  saveSpeechSettings,
  SPEECH_SETTINGS_KEY,
} from "./settings";

describe("loadSpeechSettings", () => {
  const cases: [string, string | null, Partial<typeof defaultSpeechSettings>][] = [
    ["nothing stored", null, {}],
    ["invalid JSON", "{", {}],
    ["an array", "[1]", {}],
    ["a number", "3", {}],
    ["null", "null", {}],
    [
      "values outside their sets",
      JSON.stringify({ language: "xx", mode: "HOLD", mouse: 2, sound: 0 }),
      {},
    ],
    [
      "every field valid",
      JSON.stringify({
        language: "ja",
        device: "USB Mic",
        dir: "/models",
        mode: "hold",
        key: "F5",
        mouse: 4,
        sound: false,
      }),
      {
        language: "ja",
        device: "USB Mic",
        dir: "/models",
        mode: "hold",
        key: "F5",
        mouse: 4,
        sound: false,
      },
    ],
    ["an empty key stays empty", JSON.stringify({ key: "" }), { key: "" }],
    ["a key of another type", JSON.stringify({ key: 5 }), {}],
    ["device and dir of another type", JSON.stringify({ device: 1, dir: true }), {}],
    ["mouse as text", JSON.stringify({ mouse: "3" }), {}],
  ];
  it.each(cases)("%s", (_name, stored, expected) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem(SPEECH_SETTINGS_KEY, stored);
    expect(loadSpeechSettings(storage)).toEqual({ ...defaultSpeechSettings, ...expected });
  });

  it("a storage that throws gives the defaults", () => {
    const broken = new MemoryStorage({ [SPEECH_SETTINGS_KEY]: '{"mode":"hold"}' });
    broken.broken = true;
    expect(loadSpeechSettings(broken)).toEqual(defaultSpeechSettings);
    expect(() => saveSpeechSettings(defaultSpeechSettings, broken)).not.toThrow();
  });

  it("saves the seven fields in their order and reads them back", () => {
    const storage = new MemoryStorage();
    const record = { ...defaultSpeechSettings, mode: "hold" as const, extra: 1 };
    saveSpeechSettings(record, storage);
    const text = storage.getItem(SPEECH_SETTINGS_KEY)!;
    expect(Object.keys(JSON.parse(text))).toEqual([
      "language",
      "device",
      "dir",
      "mode",
      "key",
      "mouse",
      "sound",
    ]);
    expect(loadSpeechSettings(storage).mode).toBe("hold");
  });
});
