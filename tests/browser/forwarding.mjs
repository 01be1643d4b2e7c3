#!/usr/bin/env node
// The forwarding runtime's Chromium side, on its own: listens on 127.0.0.1 (port 0 unless
// `--port N`), prints `listening <port>` as its first line, serves the one runtime connection
// with Debian's Chromium until that connection closes, then exits 0.
// `--verbose` (or TESSARY_FORWARD_VERBOSE=1) writes the traffic to standard error.
import { ForwardingDriver } from './forwarding_driver.mjs';

const args = process.argv.slice(2);
let port = 0;
let verbose = !!process.env.TESSARY_FORWARD_VERBOSE;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--port' && i + 1 < args.length) port = Number(args[++i]);
  else if (args[i] === '--verbose') verbose = true;
  else {
    process.stderr.write(`usage: forwarding.mjs [--port N] [--verbose]\n`);
    process.exit(2);
  }
}
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  process.stderr.write(`forwarding.mjs: not a port: ${port}\n`);
  process.exit(2);
}

const driver = new ForwardingDriver({ verbose });
process.stdout.write(`listening ${await driver.listen(port)}\n`);
await driver.connected.promise;
await driver.disconnected.promise;
await driver.close();
process.exit(0);
