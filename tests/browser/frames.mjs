// Frames a test adds to a page, and calls made from them.
import { evaluateWithDeadlines } from './waits.mjs';

// Adds an iframe to `page`'s document and answers its frame once loaded. `source` is the frame's
// address, or the attributes to give the element (`{ src, sandbox }`).
export async function addFrame(page, source) {
  const attributes = typeof source === 'string' ? { src: source } : source;
  const element = await page.evaluateHandle(
    (attrs) =>
      new Promise((resolve, reject) => {
        const frame = document.createElement('iframe');
        for (const [name, value] of Object.entries(attrs)) frame.setAttribute(name, value);
        frame.onload = () => resolve(frame);
        frame.onerror = reject;
        document.body.append(frame);
      }),
    attributes,
  );
  return element.asElement().contentFrame();
}

// A call from a frame: { ok }, { error } or { pending } when no answer comes within 10 s.
export function invokeIn(frame, cmd) {
  return evaluateWithDeadlines(
    frame,
    (settleWithin, c) => settleWithin(window.__SHELL_INTERNALS__.invoke(c), 10000),
    cmd,
  );
}
