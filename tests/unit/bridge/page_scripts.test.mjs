// The page side of the bridge, run in Node's vm with a small stand-in for the page's globals.
// The browser tests cover the same scripts in Chromium; these catch faults without a browser.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import vm from 'node:vm'
import { execFileSync } from 'node:child_process'
import { webcrypto } from 'node:crypto'

const render = (args = []) =>
  JSON.parse(execFileSync(process.env.BRIDGE_RENDER_SCRIPTS, args, { encoding: 'utf8' }))
const rendered = render()

class FakeElement {
  constructor(tagName, attributes = {}, parent = null) {
    this.tagName = tagName
    this.attributes = attributes
    this.parent = parent
  }
  getAttribute(name) {
    return name in this.attributes ? this.attributes[name] : null
  }
}

// A page with the bridge scripts run in order. `respond(url, init)` answers fetch.
function openPage({ respond, random, freeze = false } = {}) {
  const page = {
    warnings: [],
    errors: [],
    posted: [],
    fetches: [],
    documentListeners: {}
  }
  const sandbox = {
    console: {
      warn: (...args) => page.warnings.push(args),
      error: (...args) => page.errors.push(args),
      log: () => {}
    },
    crypto: random ? { getRandomValues: random } : webcrypto,
    setTimeout,
    Headers,
    HTMLElement: FakeElement,
    document: {
      readyState: 'complete',
      addEventListener: (type, listener) => {
        ;(page.documentListeners[type] ||= []).push(listener)
      }
    },
    addEventListener: () => {},
    chrome: { webview: { postMessage: (text) => page.posted.push(JSON.parse(text)) } },
    fetch: (url, init) => {
      page.fetches.push({ url, init })
      return respond ? respond(url, init) : new Promise(() => {})
    }
  }
  const context = vm.createContext(sandbox)
  vm.runInContext('globalThis.window = globalThis', context)
  const scripts = freeze ? render(['--freeze-prototype']).scripts : rendered.scripts
  for (const script of [rendered.webMessage, ...scripts]) vm.runInContext(script, context)
  page.run = (code) => vm.runInContext(code, context)
  page.window = page.run('window')
  page.internals = page.window.__SHELL_INTERNALS__
  return page
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
const reply = (body, headers) => Promise.resolve(new Response(body, { headers }))

test('every member is read-only, hidden from enumeration and permanent', () => {
  const page = openPage()
  const members = [
    ['window', ['ipc', 'isShell', '__SHELL_INTERNALS__', '__SHELL_EVENT_PLUGIN_INTERNALS__',
      '__internal_unstable_listeners_function_id__']],
    ['window.__SHELL_INTERNALS__', ['postMessage', 'metadata', '__SHELL_PATTERN__', 'ipc',
      'convertFileSrc', 'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks',
      'invoke', 'inDocument']],
    ['window.__SHELL_INTERNALS__.plugins', ['path']]
  ]
  for (const [owner, names] of members) {
    for (const name of names) {
      const d = page.run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`)
      assert.ok(d, `${owner}.${name} exists`)
      assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false], name)
    }
  }
  assert.equal(page.run('(() => { "use strict"; try { window.isShell = false } catch (e) { return e.name } })()'), 'TypeError')
  page.run('window.ipc = 1; window.__SHELL_INTERNALS__.invoke = 2')
  assert.equal(page.run('typeof window.__SHELL_INTERNALS__.invoke'), 'function')
  assert.ok(page.run('Object.isFrozen(window.ipc) && Object.isFrozen(window.__SHELL_INTERNALS__.ipc)'))
  assert.equal(page.run('JSON.stringify(window.__SHELL_INTERNALS__.metadata)'),
    '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}}')
  assert.equal(page.run('JSON.stringify(window.__SHELL_INTERNALS__.plugins.path)'),
    '{"sep":"\\\\","delimiter":";"}')
  assert.ok(page.run('Object.isFrozen(window.__SHELL_INTERNALS__.__SHELL_PATTERN__)'))
  assert.equal(page.run('window.__SHELL_INTERNALS__.__SHELL_PATTERN__.pattern'), 'brownfield')
})

test('the freeze-prototype setting decides whether Object.prototype stays extensible', () => {
  assert.ok(openPage().run('Object.isExtensible(Object.prototype)'))
  assert.ok(!openPage({ freeze: true }).run('Object.isExtensible(Object.prototype)'))
})

test('the invoke key is not reachable from the page', () => {
  const page = openPage()
  const found = page.run(`(() => {
    const seen = new Set(), hits = []
    const visit = (value, path, depth) => {
      if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
        if (String(value).includes(${JSON.stringify(rendered.invokeKey)})) hits.push(path)
        return
      }
      if (seen.has(value) || depth > 6) return
      seen.add(value)
      if (typeof value === 'function' && Function.prototype.toString.call(value).includes(${JSON.stringify(rendered.invokeKey)})) hits.push(path + '()')
      for (const name of Reflect.ownKeys(value)) {
        let member
        try { member = value[name] } catch { continue }
        visit(member, path + '.' + String(name), depth + 1)
      }
    }
    visit(window, 'window', 0)
    return hits
  })()`)
  assert.deepEqual(Array.from(found), [])
})

test('convertFileSrc builds addresses under the shell schemes', () => {
  const page = openPage()
  assert.equal(page.internals.convertFileSrc('C:\\data\\a b.png'),
    'http://asset.localhost/C%3A%5Cdata%5Ca%20b.png')
  assert.equal(page.internals.convertFileSrc('x', 'ipc'), 'http://ipc.localhost/x')
})

test('transformCallback draws again while an id is taken', () => {
  const draws = [5, 5, 5, 6]
  const page = openPage({ random: (array) => ((array[0] = draws.shift()), array) })
  const first = page.internals.transformCallback(() => 'first')
  const second = page.internals.transformCallback(() => 'second')
  assert.deepEqual([first, second], [5, 6])
  assert.equal(page.internals.callbacks.get(5)(), 'first')
})

test('once callbacks remove themselves; unknown ids only warn', () => {
  const page = openPage()
  let got
  const id = page.internals.transformCallback((data) => (got = data), true)
  page.internals.runCallback(id, 7)
  assert.equal(got, 7)
  assert.equal(page.internals.callbacks.size, 0)
  page.internals.runCallback(id, 8)
  assert.equal(got, 7)
  assert.equal(page.warnings.length, 1)
  assert.match(page.warnings[0][0], new RegExp(`callback id ${id}\\b.*reloaded`))
  page.internals.unregisterCallback(12345)
})

test('invoke posts to the ipc scheme with its headers and settles from the reply', async () => {
  const page = openPage({
    respond: (url, init) =>
      url.endsWith('fail')
        ? reply('"refused"', { 'Content-Type': 'application/json', 'Shell-Response': 'error' })
        : reply('{"a":1}', { 'Content-Type': 'application/json', 'Shell-Response': 'ok' })
  })
  const result = await page.internals.invoke('plugin:window|title')
  assert.equal(JSON.stringify(result), '{"a":1}')
  const { url, init } = page.fetches[0]
  assert.equal(url, 'http://ipc.localhost/plugin%3Awindow%7Ctitle')
  assert.equal(init.method, 'POST')
  assert.equal(init.body, '{}')
  const headers = new Headers(init.headers)
  assert.equal(headers.get('Content-Type'), 'application/json')
  assert.equal(headers.get('Shell-Invoke-Key'), rendered.invokeKey)
  assert.match(headers.get('Shell-Callback'), /^\d+$/)
  assert.match(headers.get('Shell-Error'), /^\d+$/)
  assert.notEqual(headers.get('Shell-Callback'), headers.get('Shell-Error'))
  // The options and their headers have no prototype a page could have given getters.
  assert.equal(Object.getPrototypeOf(init), null)
  assert.equal(Object.getPrototypeOf(init.headers), null)
  await assert.rejects(page.internals.invoke('fail'), (e) => e === 'refused')
  assert.equal(page.internals.callbacks.size, 0)
})

test('reply bodies are read by their content type', async () => {
  const cases = [
    ['text/plain', 'plain words', (v) => v === 'plain words'],
    ['application/json, x', '[1]', (v) => Array.isArray(v) && v[0] === 1],
    ['application/octet-stream', '\x01\x02', (v) => v.byteLength === 2],
    [null, 'abc', (v) => v.byteLength === 3]
  ]
  for (const [type, body, check] of cases) {
    const headers = { 'Shell-Response': 'ok' }
    if (type) headers['Content-Type'] = type
    const page = openPage({ respond: () => reply(body, headers) })
    assert.ok(check(await page.internals.invoke('x')), String(type))
  }
})

test('the serializer turns page values into JSON or raw bytes', () => {
  const page = openPage()
  const sent = (payload) => {
    page.fetches.length = 0
    page.window.__payload = payload
    page.run('window.__SHELL_INTERNALS__.invoke("x", window.__payload)')
    const { init } = page.fetches[0]
    return [new Headers(init.headers).get('Content-Type'), init.body]
  }
  assert.deepEqual(sent(page.run('new Map([["a", 1]])')), ['application/json', '{"a":1}'])
  assert.deepEqual(sent(page.run('({ b: new Uint8Array([1, 2, 3]) })')),
    ['application/json', '{"b":[1,2,3]}'])
  assert.deepEqual(sent(page.run('({ b: new Uint8Array([4]).buffer })')),
    ['application/json', '{"b":[4]}'])
  assert.deepEqual(sent(page.run('({ __SHELL_TO_IPC_KEY__: () => 5 })')), ['application/json', '5'])
  const [type, body] = sent(page.run('new Uint8Array([1, 2, 3])'))
  assert.equal(type, 'application/octet-stream')
  assert.deepEqual(Array.from(body), [1, 2, 3])
  const [arrayType, arrayBody] = sent([7, 8])
  assert.equal(arrayType, 'application/octet-stream')
  assert.deepEqual(Array.from(arrayBody), [7, 8])
  assert.equal(arrayBody.constructor.name, 'Uint8Array')
})

test('a byte array payload with a value that is not a byte is refused on both routes', async () => {
  for (const blocked of [false, true]) {
    const page = openPage({
      respond: () =>
        blocked ? Promise.reject(new TypeError('Failed to fetch')) : new Promise(() => {})
    })
    if (blocked) {
      page.internals.invoke('first')
      await settle()
    }
    const before = [page.fetches.length, page.posted.length]
    for (const [payload, index] of [[[1, 2, 300, 'x'], 2], [['1'], 0], [[-1], 0], [[1.5], 0],
      [[0, 255, NaN], 2]]) {
      page.window.__payload = payload
      await assert.rejects(
        page.run('window.__SHELL_INTERNALS__.invoke("x", window.__payload)'),
        (e) => e === `invalid byte array payload: the value at index ${index} is not a byte (an integer from 0 to 255)`,
        JSON.stringify(payload)
      )
    }
    assert.deepEqual([page.fetches.length, page.posted.length], before, 'nothing was sent')
  }
  const page = openPage()
  page.window.__payload = [0, 255]
  page.run('window.__SHELL_INTERNALS__.invoke("x", window.__payload)')
  assert.deepEqual(Array.from(page.fetches[0].init.body), [0, 255])
})

test('a failed fetch switches the document to the message channel for good', async () => {
  const page = openPage({ respond: () => Promise.reject(new TypeError('Failed to fetch')) })
  page.internals.invoke('plugin:window|title', { a: 1 }, { headers: { 'X-A': 'b' } })
  await settle()
  assert.equal(page.warnings.length, 1)
  assert.equal(page.warnings[0][0],
    'IPC custom protocol failed, Shell will now use the postMessage interface instead')
  assert.equal(page.posted.length, 1)
  const message = page.posted[0]
  assert.equal(message.cmd, 'plugin:window|title')
  assert.deepEqual(message.payload, { a: 1 })
  assert.deepEqual(message.options, { headers: { 'X-A': 'b' }, customProtocolIpcBlocked: true })
  assert.equal(message.__SHELL_INVOKE_KEY__, rendered.invokeKey)
  const done = page.internals.invoke('again')
  assert.equal(page.fetches.length, 1)
  assert.equal(page.posted.length, 2)
  page.internals.runCallback(page.posted[1].callback, 'answer')
  assert.equal(await done, 'answer')
})

test('every call names its document, and a script for another document does nothing', async () => {
  const failing = () => Promise.reject(new TypeError('Failed to fetch'))
  const [first, second] = [openPage({ respond: failing }), openPage({ respond: failing })]
  first.internals.invoke('plugin:window|title')
  await settle()
  const id = first.fetches[0].init.headers['shell-document']
  assert.match(id, /^[0-9a-f]{32}$/)
  // On the message channel the head comes first, the document's id in it.
  const [message] = first.posted
  assert.deepEqual(Object.keys(message).slice(0, 5),
    ['__SHELL_INVOKE_KEY__', 'cmd', 'callback', 'error', 'document'])
  assert.equal(message.document, id)
  second.internals.invoke('plugin:window|title')
  await settle()
  assert.notEqual(second.fetches[0].init.headers['shell-document'], id)

  // The guard the shell puts before its scripts.
  const guarded = (callback) =>
    `if (window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.inDocument && ` +
    `window.__SHELL_INTERNALS__.inDocument("${id}")) {\nwindow.__answered = ${callback}\n}`
  second.run(guarded(1))
  assert.equal(second.window.__answered, undefined, 'another document runs nothing')
  first.run(guarded(1))
  assert.equal(first.window.__answered, 1)
  assert.equal(first.internals.inDocument(id.toUpperCase()), false)
})

test('listen records, deliveries and unregisterListener', () => {
  const page = openPage()
  const seen = []
  const handler = page.internals.transformCallback((event) => seen.push(JSON.stringify(event)))
  page.run(rendered.listen.replace('JSON.parse(\'77\')', String(handler)))
  const deliver = page.window.__internal_unstable_listeners_function_id__
  deliver(page.run('({ event: "a:b", payload: 5 })'), [3, 4])
  assert.deepEqual(seen, ['{"event":"a:b","payload":5,"id":3}'])
  // Delivery for a name that nobody listens to, and unregistering unknown records, do nothing.
  deliver(page.run('({ event: "other", payload: null })'), [3])
  const unregister = page.window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener
  unregister('a:b', 99)
  unregister('nothing', 3)
  assert.ok(page.internals.callbacks.has(handler))
  unregister('a:b', 3)
  assert.ok(!page.internals.callbacks.has(handler))
  const record = page.run('Object.getOwnPropertyDescriptor(window.__internal_unstable_listeners_object_id__["a:b"], "3")')
  assert.deepEqual([record.writable, record.configurable], [false, true])
})

test('the drag-region walk', () => {
  const page = openPage()
  const el = (tag, attributes, parent) => new FakeElement(tag, attributes, parent)
  const mousedown = (target, detail = 1, button = 0) => {
    const path = []
    for (let node = target; node; node = node.parent) path.push(node)
    path.push({ nodeName: '#document' })
    const event = {
      target,
      detail,
      button,
      prevented: false,
      composedPath: () => path,
      preventDefault() {
        this.prevented = true
      },
      stopImmediatePropagation() {}
    }
    page.fetches.length = 0
    for (const listener of page.documentListeners.mousedown) listener(event)
    return page.fetches.map((f) => decodeURIComponent(f.url.split('/').pop())).join() || 'none'
  }
  const deep = el('DIV', { 'data-shell-drag-region': 'deep' })
  const shallow = el('DIV', { 'data-shell-drag-region': '' })
  const cases = [
    [el('BUTTON', {}, deep), 'none'],
    [el('SPAN', {}, deep), 'plugin:window|start_dragging'],
    [deep, 'plugin:window|start_dragging'],
    [shallow, 'plugin:window|start_dragging'],
    [el('SPAN', {}, shallow), 'none'],
    [el('SPAN', { 'data-shell-drag-region': 'false' }, deep), 'none'],
    [el('SPAN', { 'data-shell-drag-region': 'other' }, deep), 'plugin:window|start_dragging'],
    [el('SPAN', { role: 'tab' }, deep), 'none'],
    [el('SPAN', { role: 'note' }, deep), 'plugin:window|start_dragging'],
    [el('SPAN', { tabindex: '-1' }, deep), 'plugin:window|start_dragging'],
    [el('SPAN', { tabindex: '0' }, deep), 'none'],
    [el('SPAN', { contenteditable: 'false' }, deep), 'plugin:window|start_dragging'],
    [el('SPAN', { contenteditable: '' }, deep), 'none'],
    [el('SPAN'), 'none']
  ]
  for (const [target, expected] of cases) {
    assert.equal(mousedown(target), expected, JSON.stringify(target.attributes))
  }
  assert.equal(mousedown(deep, 2), 'plugin:window|internal_toggle_maximize')
  assert.equal(mousedown(deep, 3), 'none')
  assert.equal(mousedown(deep, 1, 2), 'none')
})

test('Ctrl+Shift+I asks for the developer tools', () => {
  const page = openPage()
  const press = (event) => {
    page.fetches.length = 0
    for (const listener of page.documentListeners.keydown) listener(event)
    return page.fetches.map((f) => decodeURIComponent(f.url.split('/').pop())).join() || 'none'
  }
  assert.equal(press({ ctrlKey: true, shiftKey: true, code: 'KeyI' }),
    'plugin:webview|internal_toggle_devtools')
  assert.equal(press({ ctrlKey: true, shiftKey: false, code: 'KeyI' }), 'none')
  assert.equal(press({ metaKey: true, altKey: true, code: 'KeyI' }), 'none')
})
