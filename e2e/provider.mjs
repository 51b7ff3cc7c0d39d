// A model provider of the test's own on 127.0.0.1, answering in both wire styles, with the
// pieces of its streamed answers.
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A request id as the page makes one: a UUID without its dashes. */
export const newId = () => randomUUID().replaceAll("-", "");

export function openaiPiece(text) {
  const piece = {
    id: "c1",
    object: "chat.completion.chunk",
    choices: [{ index: 0, delta: { content: text }, finish_reason: null }],
  };
  return `data: ${JSON.stringify(piece)}\n\n`;
}

export function anthropicEvent(name, data) {
  return `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
}

export const anthropicText = (text) =>
  anthropicEvent("content_block_delta", {
    type: "content_block_delta",
    index: 0,
    delta: { type: "text_delta", text },
  });

// Each test's route answers under its own first path segment; every request is recorded.
export function providerServer() {
  const routes = new Map();
  const seen = [];
  const server = createServer((request, response) => {
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (piece) => (body += piece));
    request.on("end", () => {
      const url = new URL(request.url, "http://127.0.0.1");
      const [, route, ...rest] = url.pathname.split("/");
      const record = {
        method: request.method,
        path: "/" + rest.join("/") + url.search,
        headers: request.headers,
        body,
      };
      seen.push(record);
      const handle = routes.get(route);
      if (!handle) {
        response.writeHead(404).end();
        return;
      }
      handle(record, response, request);
    });
  });
  return {
    server,
    routes,
    seen,
    async start() {
      await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    },
    base(route) {
      return `http://127.0.0.1:${server.address().port}/${route}/v1`;
    },
    stop() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// Writes the pieces one by one with a pause between them, so the page gets them as a stream.
export async function streamPieces(response, pieces) {
  response.writeHead(200, {
    "content-type": "text/event-stream",
    "cache-control": "no-cache",
  });
  for (const piece of pieces) {
    response.write(piece);
    await sleep(15);
  }
  response.end();
}
