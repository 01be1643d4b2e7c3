// The local origin's host belongs to the shell on every port and under both schemes: a server on
// a loopback port never stands behind it, and look-alike hosts are left alone.
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import { after, before, describe, test } from 'node:test';
import { LOCAL_URL, invoke } from './driver.mjs';
import { sharedShell } from './fixture.mjs';

describe('a server on a loopback port', () => {
  let server;
  let port;
  const served = [];
  let shell;
  let main;

  before(async () => {
    server = http.createServer((req, res) => {
      served.push({ host: req.headers.host, url: req.url });
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>loopback server</title><p>not the shell</p>');
    });
    // Both loopback families: the browser may reach a .localhost name over either.
    server.listen(0, '::');
    await once(server, 'listening');
    port = server.address().port;
  });
  after(() => server?.close());
  sharedShell({ url: LOCAL_URL }, (started, view) => {
    shell = started;
    main = view;
  });

  const pageOf = async (url) => {
    const response = await main.page.goto(url);
    return {
      status: response?.status(),
      title: await main.page.title(),
      text: await main.page.evaluate(() => document.body.textContent.trim()),
    };
  };
  const placeholder = { status: 200, title: 'Tessary', text: 'Loading Tessary\u2026' };

  test('never answers for the local origin, on its port or under https', async () => {
    for (const url of [
      `http://shell.localhost:${port}/`,
      `http://shell.localhost:${port}/index.html?x=1`,
      `https://shell.localhost:${port}/`,
      'https://shell.localhost/',
    ]) {
      assert.deepEqual(await pageOf(url), placeholder, url);
    }
    assert.deepEqual(served, []);
  });

  test('the placeholder on that port is the shell\'s own page, with its bridge', async () => {
    await pageOf(`http://shell.localhost:${port}/`);
    assert.deepEqual(await invoke(main, 'plugin:app|name'), { ok: 'Tessary' });
    assert.deepEqual(served, []);
  });

  test('a look-alike host is left to the network', async () => {
    const lookAlike = `http://shell.localhost.localhost:${port}/`;
    assert.equal((await pageOf(lookAlike)).title, 'loopback server');
    assert.deepEqual(
      served.filter((r) => r.url === '/'),
      [{ host: `shell.localhost.localhost:${port}`, url: '/' }],
    );
  });
});
