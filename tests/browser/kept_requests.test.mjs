// What the Windows host keeps of calls the shell drops: such a call gets no answer, and a request
// of the shell's addresses may never be left to the network, so the host keeps it open. What it
// keeps is bounded (64 requests, 32 MiB of bodies): past a bound the oldest, and at its
// document's end every one, is completed with the host's own empty 410.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LOCAL_URL, callsOf, header, invoke, onlyOn } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

const skip = onlyOn('windows', "the pipe host's browser holds an unanswered request itself");
const WRONG_KEY = 'AAAAAAAAAAAAAAAAAAAA';
const CMD = 'plugin:window|title';
const MIB = 1024 * 1024;

describe('calls the shell drops, kept by the Windows host', { skip }, () => {
  let main;
  sharedShell({ url: LOCAL_URL }, (_shell, view) => {
    main = view;
  });

  // Sends `count` calls with a wrong key and a body of `bytes`, tagged `first`, `first + 1`, ...
  // by their callback id; none of them is answered by the shell.
  const flood = (first, count, bytes) =>
    main.page.evaluate(
      ({ first, count, bytes, key }) => {
        const body = `"${'x'.repeat(Math.max(bytes - 2, 0))}"`;
        for (let n = first; n < first + count; n++) {
          fetch('http://ipc.localhost/plugin%3Awindow%7Ctitle', {
            method: 'POST',
            body,
            headers: { 'Content-Type': 'application/json', 'Shell-Callback': String(n), 'Shell-Error': '0', 'Shell-Invoke-Key': key },
          }).catch(() => {});
        }
      },
      { first, count, bytes, key: WRONG_KEY },
    );
  const dropped = () => callsOf(main, CMD).filter((r) => header(r, 'Shell-Invoke-Key') === WRONG_KEY);
  const tag = (r) => Number(header(r, 'Shell-Callback'));
  const answered = () =>
    dropped()
      .filter((r) => r.response)
      .map(tag)
      .sort((a, b) => a - b);
  // A call that is answered after the ones sent before it: any answer to those has come by then.
  const answeredAfterACall = async () => {
    assert.deepEqual(await invoke(main, CMD), { ok: 'Tessary' });
    return answered();
  };

  test('a body past the bytes bound is answered at once and alone, with an empty 410', async () => {
    await flood(1000, 1, MIB);
    await main.until(() => dropped().length === 1, 'the first call at the shell', 30000);
    await flood(2000, 1, 32 * MIB + 1);
    await main.until(() => answered().includes(2000), 'the answer to the large call', 60000);
    assert.deepEqual(await answeredAfterACall(), [2000]);
    const [large] = dropped().filter((r) => r.response);
    assert.equal(large.response.status, 410);
    assert.equal(large.response.reason, 'Gone');
    assert.equal(Buffer.from(large.response.body ?? '', 'base64').length, 0);
  });

  test('past 64 kept requests the oldest is answered, and calls go on', async () => {
    await flood(0, 64, 0);
    await main.until(() => dropped().length === 66, 'the 64 calls at the shell', 30000);
    // 65 are kept now: the 1 MiB call, the oldest, goes.
    await main.until(() => answered().includes(1000), 'the answer to the oldest', 30000);
    assert.deepEqual(await answeredAfterACall(), [1000, 2000]);
  });

  test("the document's end answers every call it left kept", async () => {
    await main.page.evaluate(() => location.reload()).catch(() => {});
    await main.until(() => dropped().every((r) => r.response), 'answers to every kept call', 30000);
    assert.deepEqual(
      dropped().map((r) => r.response.status),
      dropped().map(() => 410),
    );
  });
});
