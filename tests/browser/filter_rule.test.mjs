// The forwarding driver claims a page's requests for the runtime by the runtime's filter rule, on
// the cases the fake runtime's matcher is held to (tests/windows/runtime_common/filter_cases.json).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { wildcardRegExp } from './forwarding_driver.mjs';

const cases = JSON.parse(fs.readFileSync(new URL('../windows/runtime_common/filter_cases.json', import.meta.url)));

test('the driver matches filters as the runtime does', () => {
  assert.ok(cases.length > 0);
  const wrong = cases.filter(([filter, uri, matches]) => wildcardRegExp(filter).test(uri) !== matches);
  assert.deepEqual(wrong, []);
});
