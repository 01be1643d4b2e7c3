// Sends one call message to the shell: over the ipc scheme while it works, then over the web
// view's message channel for the rest of the document's life. The invoke key lives only in this
// closure; the exposed function refers to it by name so that its source text does not carry it.
// Everything the key passes through is taken here, once, before any page script runs, and the
// objects that hold it have no prototype: a page that later replaces fetch, a member of Headers,
// JSON or Object.prototype (a getter the request options would consult, say) never meets it.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const fetchResource = window.fetch
  const HeadersType = window.Headers
  const forEachHeader = Function.prototype.call.bind(HeadersType.prototype.forEach)
  const stringify = JSON.stringify
  const createObject = Object.create
  const isArray = Array.isArray
  const isInteger = Number.isInteger
  const sliceText = Function.prototype.call.bind(String.prototype.slice)
  const postToShell = window.ipc && window.ipc.postMessage
  // A service worker that controls the page sees every request the page makes, its headers
  // included, so while one does the calls go by the message channel and the key stays here. The
  // container and its getter are taken now, so that a page cannot hide its worker from the test.
  const workers = window.navigator && window.navigator.serviceWorker
  const controllerGetter =
    workers && typeof ServiceWorkerContainer === 'function'
      ? Object.getOwnPropertyDescriptor(ServiceWorkerContainer.prototype, 'controller').get
      : null
  const readController = controllerGetter ? Function.prototype.call.bind(controllerGetter) : null
  function controlledByWorker() {
    return !!readController && !!readController(workers)
  }
  // An iframe's document calls over its own message channel where it has one: only there does the
  // shell know which document asked, so that what it sends later (events, channel messages)
  // reaches that document and no other.
  const ownChannel = __RAW_frames_have_own_channel__ && window.top !== window && !!postToShell
  let customProtocolIpcFailed = false
  // This document's own id, sent with every call: what the shell evaluates in answer asks
  // inDocument first, and does nothing in any other document. Only the question is exposed.
  const documentId = (() => {
    const bytes = window.crypto.getRandomValues(new Uint8Array(16))
    let text = ''
    for (let i = 0; i < bytes.length; i++) text += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16)
    return text
  })()

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  // A plain array payload travels as the bytes it lists; the index of the first member that is
  // not a byte, or -1.
  function firstNonByte(values) {
    for (let i = 0; i < values.length; i++) {
      const value = values[i]
      if (typeof value !== 'number' || !isInteger(value) || value < 0 || value > 255) return i
    }
    return -1
  }

  // The request's headers as a record without a prototype: the page's own headers (names in
  // lower case, as Headers keeps them), then the shell's, which replace any of the same name.
  function requestHeaders(pageHeaders, contentType, callback, error) {
    const record = createObject(null)
    if (pageHeaders) {
      forEachHeader(new HeadersType(pageHeaders), (value, name) => {
        record[name] = value
      })
    }
    record['content-type'] = contentType
    record['shell-callback'] = `${callback}`
    record['shell-error'] = `${error}`
    record['shell-invoke-key'] = invokeKey
    record['shell-document'] = documentId
    return record
  }

  // A member of the head as JSON text; a value JSON cannot write is written as null, which the
  // shell refuses with the member's name.
  function headValue(value) {
    const text = stringify(value)
    return typeof text === 'string' ? text : 'null'
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const internals = window.__SHELL_INTERNALS__

    if (isArray(payload)) {
      const at = firstNonByte(payload)
      if (at >= 0) {
        internals.runCallback(
          error,
          `invalid byte array payload: the value at index ${at} is not a byte (an integer from 0 to 255)`
        )
        return
      }
    }

    if (
      !customProtocolIpcFailed &&
      !ownChannel &&
      (osName !== 'android' || cmd === fetchChannelDataCommand) &&
      !controlledByWorker()
    ) {
      const { contentType, data } = processIpcMessage(payload)
      const init = createObject(null)
      init.method = 'POST'
      // A plain array travels as the bytes it lists; fetch would otherwise send its text form.
      init.body = isArray(data) ? new Uint8Array(data) : data
      init.headers = requestHeaders(options && options.headers, contentType, callback, error)
      fetchResource(internals.convertFileSrc(cmd, 'ipc'), init)
        .then((response) => {
          const target = response.headers.get('Shell-Response') === 'ok' ? callback : error
          return readBody(response).then((value) => [target, value])
        })
        .then(
          ([target, value]) => {
            internals.runCallback(target, value)
          },
          (e) => {
            console.warn(
              'IPC custom protocol failed, Shell will now use the postMessage interface instead',
              e
            )
            customProtocolIpcFailed = true
            sendIpcMessage(message)
          }
        )
    } else {
      if (!postToShell) {
        internals.runCallback(error, 'this document has no message channel to the shell')
        return
      }
      // The page's parts go through the serializer. The head (the key, the command, the two
      // callback ids and the document id) is written here, before them: the shell checks the key
      // and the access rules from the head alone, and reads the rest only for a call they let
      // through.
      const { data } = processIpcMessage({
        options: Object.assign({}, options, { customProtocolIpcBlocked: customProtocolIpcFailed }),
        payload
      })
      const head =
        '{"__SHELL_INVOKE_KEY__":' +
        stringify(invokeKey) +
        ',"cmd":' +
        headValue(cmd) +
        ',"callback":' +
        headValue(callback) +
        ',"error":' +
        headValue(error) +
        ',"document":"' +
        documentId +
        '"'
      const text =
        typeof data === 'string' && data.length > 2 && data[0] === '{'
          ? head + ',' + sliceText(data, 1)
          : head + '}'
      try {
        postToShell(text)
      } catch (e) {
        // No channel in this document: the call fails instead of never settling.
        internals.runCallback(error, `${e && e.message}`)
      }
    }
  }

  // An iframe's document says that it has begun: a page that puts another document in a frame's
  // place (srcdoc, data:) raises no load event the shell is told of, and the shell ends the
  // document the frame showed before at the first message of this one.
  if (ownChannel) {
    try {
      postToShell(
        '{"__SHELL_INVOKE_KEY__":' +
          stringify(invokeKey) +
          ',"cmd":"","callback":0,"error":0,"document":"' +
          documentId +
          '"}'
      )
    } catch (e) {
      // No channel after all: the document's calls will say so.
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', { value: sendIpcMessage })
  Object.defineProperty(window.__SHELL_INTERNALS__, 'inDocument', {
    value: (id) => id === documentId
  })
})()
