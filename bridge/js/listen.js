;(function () {
  const registryName = '__internal_unstable_listeners_object_id__'
  if (!Object.prototype.hasOwnProperty.call(window, registryName)) {
    Object.defineProperty(window, registryName, { value: Object.create(null) })
  }
  const registry = window[registryName]
  const event = __TEMPLATE_event__
  if (!(event in registry)) {
    Object.defineProperty(registry, event, { value: Object.create(null) })
  }
  Object.defineProperty(registry[event], __TEMPLATE_event_id__, {
    value: { target: __TEMPLATE_target__, handlerId: __TEMPLATE_handler__ },
    configurable: true
  })
})()
