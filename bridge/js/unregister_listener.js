{
  const registry = window['__internal_unstable_listeners_object_id__']
  const listeners = registry && registry[event]
  const listener = listeners && listeners[eventId]
  // A listener that the page never saw (or already dropped) has nothing to unregister.
  if (listener) window.__SHELL_INTERNALS__.unregisterCallback(listener.handlerId)
}
