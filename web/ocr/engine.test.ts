import { describe, expect, it, vi } from "vitest";
import type { Lang } from "../i18n/tables";
import { createOcrEngine, ocrLanguages, type EngineWorker } from "./engine";
import { scaledSize } from "./scale";

describe("ocrLanguages", () => {
  it.each<[Lang, string[]]>([
    ["de", ["eng", "deu"]],
    ["en", ["eng", "deu"]],
    ["fr", ["eng", "deu", "fra"]],
    ["es", ["eng", "deu", "spa"]],
    ["it", ["eng", "deu", "ita"]],
  ])("%s → %j", (lang, codes) => expect(ocrLanguages(lang)).toEqual(codes));
});

/** A fake engine whose workers answer when the test says so. */
function fakeEngine() {
  const made: { languages: string[]; worker: EngineWorker; answer(text: string): void }[] = [];
  let failNext = false;
  const create = vi.fn(async (languages: string[]) => {
    if (failNext) {
      failNext = false;
      throw new Error("no engine files");
    }
    const waiting: ((text: string) => void)[] = [];
    const worker: EngineWorker = {
      recognize: vi.fn(
        () =>
          new Promise<{ data: { text: string } }>((resolve) =>
            waiting.push((text) => resolve({ data: { text } })),
          ),
      ),
      terminate: vi.fn(async () => {}),
    };
    made.push({ languages, worker, answer: (text) => waiting.shift()?.(text) });
    return worker;
  });
  return { made, create, failOnce: () => (failNext = true) };
}

const image = new Blob(["x"], { type: "image/png" });

describe("the recognition worker", () => {
  it("is made once for the language and shared by recognitions running side by side", async () => {
    const engine = fakeEngine();
    let lang: Lang = "it";
    const { recognizeImage } = createOcrEngine(engine.create, () => lang);
    const first = recognizeImage(image);
    const second = recognizeImage(image);
    await vi.waitFor(() => expect(engine.made[0]?.worker.recognize).toHaveBeenCalledTimes(2));
    expect(engine.create).toHaveBeenCalledTimes(1);
    expect(engine.made[0].languages).toEqual(["eng", "deu", "ita"]);
    engine.made[0].answer("| one\r\n| two  \n| three\n\n\n\nfour");
    engine.made[0].answer("   ");
    expect(await first).toBe("one\ntwo\nthree\n\nfour");
    expect(await second).toBe("");
    lang = "en";
    void recognizeImage(image);
    await vi.waitFor(() => expect(engine.create).toHaveBeenCalledTimes(2));
    expect(engine.made[1].languages).toEqual(["eng", "deu"]);
    await vi.waitFor(() => expect(engine.made[0].worker.terminate).toHaveBeenCalled());
  });

  it("a replaced worker finishes its running recognitions before it is ended", async () => {
    const engine = fakeEngine();
    let lang: Lang = "fr";
    const { recognizeImage } = createOcrEngine(engine.create, () => lang);
    const running = recognizeImage(image);
    await vi.waitFor(() => expect(engine.made[0]?.worker.recognize).toHaveBeenCalled());
    lang = "de";
    const next = recognizeImage(image);
    await vi.waitFor(() => expect(engine.made[1]?.worker.recognize).toHaveBeenCalled());
    expect(engine.made[0].worker.terminate).not.toHaveBeenCalled();
    engine.made[0].answer("Bonjour");
    expect(await running).toBe("Bonjour");
    await vi.waitFor(() => expect(engine.made[0].worker.terminate).toHaveBeenCalled());
    engine.made[1].answer("Hallo");
    expect(await next).toBe("Hallo");
    expect(engine.made[1].worker.terminate).not.toHaveBeenCalled();
  });

  it("a worker that cannot be made fails that recognition, and the next image tries again", async () => {
    const engine = fakeEngine();
    const { recognizeImage } = createOcrEngine(engine.create, () => "de");
    engine.failOnce();
    await expect(recognizeImage(image)).rejects.toThrow("no engine files");
    const again = recognizeImage(image);
    await vi.waitFor(() => expect(engine.made[0]?.worker.recognize).toHaveBeenCalled());
    engine.made[0].answer("Text");
    expect(await again).toBe("Text");
    expect(engine.create).toHaveBeenCalledTimes(2);
  });
});

describe("scaledSize", () => {
  it.each([
    [4000, 3000, { width: 1600, height: 1200 }],
    [800, 5000, { width: 800, height: 5000 }],
    [1601, 3, { width: 1600, height: 3 }],
    [3333, 1001, { width: 1600, height: 481 }],
  ])("%i × %i", (w, h, size) => expect(scaledSize(w, h, 1600)).toEqual(size));
});
