// Lets a page mark elements as the window's title bar with data-shell-drag-region.
const osName = __TEMPLATE_os_name__

const CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']
const CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']

function isClickable(element) {
  if (CLICKABLE_TAGS.includes(element.tagName)) return true
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') return true
  const tabindex = element.getAttribute('tabindex')
  if (tabindex !== null && tabindex !== '-1') return true
  const role = element.getAttribute('role')
  return role !== null && CLICKABLE_ROLES.includes(role)
}

function isDragRegion(event) {
  for (const element of event.composedPath()) {
    if (!(element instanceof HTMLElement)) continue
    const value = element.getAttribute('data-shell-drag-region')
    if (value === null) {
      if (isClickable(element)) return false
      continue
    }
    if (value === 'false') return false
    if (value === 'deep') return true
    if (value === '' || value === 'true') return element === event.target
  }
  return false
}

// Elsewhere a double click maximizes on mouseup; on Windows it is done on mousedown.
const maximizeOnMouseUp = osName === 'macos'
let pendingMaximize = false

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
  if (!isDragRegion(event)) return
  event.preventDefault()
  event.stopImmediatePropagation()
  if (event.detail === 2) {
    if (maximizeOnMouseUp) {
      pendingMaximize = true
    } else {
      window.__SHELL_INTERNALS__.invoke('plugin:window|internal_toggle_maximize')
    }
  } else {
    window.__SHELL_INTERNALS__.invoke('plugin:window|start_dragging')
  }
})

document.addEventListener('mouseup', (event) => {
  if (!pendingMaximize || event.button !== 0) return
  pendingMaximize = false
  window.__SHELL_INTERNALS__.invoke('plugin:window|internal_toggle_maximize')
})
