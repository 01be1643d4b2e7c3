// Sends one call message to the shell: over the ipc scheme while it works, then over the web
// view's message channel for the rest of the document's life. The invoke key lives only in this
// closure; the exposed function refers to it by name so that its source text does not carry it.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  let customProtocolIpcFailed = false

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

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const internals = window.__SHELL_INTERNALS__

    if (!customProtocolIpcFailed && (osName !== 'android' || cmd === fetchChannelDataCommand)) {
      const { contentType, data } = processIpcMessage(payload)
      const headers = new Headers((options && options.headers) || {})
      headers.set('Content-Type', contentType)
      headers.set('Shell-Callback', String(callback))
      headers.set('Shell-Error', String(error))
      headers.set('Shell-Invoke-Key', invokeKey)
      // A plain array travels as the bytes it lists; fetch would otherwise send its text form.
      const body = Array.isArray(data) ? new Uint8Array(data) : data
      fetch(internals.convertFileSrc(cmd, 'ipc'), { method: 'POST', body, headers })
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
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: Object.assign({}, options, { customProtocolIpcBlocked: customProtocolIpcFailed }),
        payload,
        __SHELL_INVOKE_KEY__: invokeKey
      })
      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
