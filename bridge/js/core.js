;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__SHELL_INTERNALS__

  Object.defineProperty(internals, 'convertFileSrc', {
    value: function convertFileSrc(filePath, protocol = 'asset') {
      const path = encodeURIComponent(filePath)
      return osName === 'windows' || osName === 'android'
        ? `${protocolScheme}://${protocol}.localhost/${path}`
        : `${protocol}://localhost/${path}`
    }
  })

  const callbacks = new Map()

  function drawId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  Object.defineProperty(internals, 'transformCallback', {
    value: function transformCallback(callback, once) {
      // Draw again while the id is taken: replacing a pending callback would lose its call.
      let id = drawId()
      while (callbacks.has(id)) id = drawId()
      callbacks.set(id, (data) => {
        if (once) unregisterCallback(id)
        return callback && callback(data)
      })
      return id
    }
  })

  Object.defineProperty(internals, 'unregisterCallback', { value: unregisterCallback })

  Object.defineProperty(internals, 'runCallback', {
    value: function runCallback(id, data) {
      const callback = callbacks.get(id)
      if (callback) {
        callback(data)
      } else {
        console.warn(
          `[Shell] Couldn't find callback id ${id}. This might happen when the app is reloaded while the shell is running an asynchronous operation.`
        )
      }
    }
  })

  Object.defineProperty(internals, 'callbacks', { value: callbacks })

  const ipcQueue = []
  let waitingForIpc = false

  function waitForIpc() {
    if ('ipc' in internals) {
      waitingForIpc = false
      for (const send of ipcQueue.splice(0)) send()
    } else {
      setTimeout(waitForIpc, 50)
    }
  }

  Object.defineProperty(internals, 'invoke', {
    value: function invoke(cmd, payload = {}, options) {
      return new Promise((resolve, reject) => {
        const callback = internals.transformCallback((result) => {
          resolve(result)
          internals.unregisterCallback(error)
        }, true)
        const error = internals.transformCallback((failure) => {
          reject(failure)
          internals.unregisterCallback(callback)
        }, true)
        const send = () => internals.ipc({ cmd, callback, error, payload, options })
        if ('ipc' in internals) {
          send()
        } else {
          ipcQueue.push(send)
          if (!waitingForIpc) {
            waitingForIpc = true
            setTimeout(waitForIpc, 50)
          }
        }
      })
    }
  })
})()
