"""What the GUI tests read back from the X server itself, through libX11 and its extensions
(ctypes, so the tests need nothing beyond Python's standard library): the cursor image, who
holds the pointer, a window's input shape, properties and pixels, and an XSETTINGS manager that
changes the desktop's scale while a program runs."""
import ctypes
import ctypes.util
import struct

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
_xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")

_ulong = ctypes.c_ulong
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = _ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = _ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XCreateSimpleWindow.restype = _ulong
_x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_uint, _ulong, _ulong]
_x.XChangeProperty.argtypes = [ctypes.c_void_p, _ulong, _ulong, _ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_char_p, ctypes.c_int]
_x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, _ulong, _ulong, _ulong]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XGrabPointer.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                            _ulong, _ulong, _ulong]
_x.XUngrabPointer.argtypes = [ctypes.c_void_p, _ulong]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, _ulong, _ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                  _ulong, ctypes.POINTER(_ulong), ctypes.POINTER(ctypes.c_int),
                                  ctypes.POINTER(_ulong), ctypes.POINTER(_ulong),
                                  ctypes.POINTER(ctypes.c_void_p)]
_x.XGetImage.restype = ctypes.c_void_p
_x.XGetImage.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                         _ulong, ctypes.c_int]
_xext.XShapeGetRectangles.restype = ctypes.c_void_p
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, _ulong, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int)]


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", _ulong), ("pixels", ctypes.POINTER(_ulong)), ("atom", _ulong),
                ("name", ctypes.c_char_p)]


_xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
_xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

SHAPE_INPUT = 2
GRAB_SUCCESS, ALREADY_GRABBED = 0, 1


class Display:
    def __init__(self):
        self.dpy = _x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = _x.XDefaultRootWindow(self.dpy)

    def close(self):
        """Ends the connection, and with it whatever this client owns (a settings manager)."""
        if self.dpy:
            _x.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        return _x.XInternAtom(self.dpy, name.encode(), 0)

    def cursor_image(self):
        """The cursor the server shows now: (width, height, xhot, yhot, ARGB pixels)."""
        image = _xfixes.XFixesGetCursorImage(self.dpy)
        if not image:
            return None
        c = image.contents
        pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
        shape = (c.width, c.height, c.xhot, c.yhot, pixels)
        _x.XFree(image)
        return shape

    def try_grab_pointer(self):
        """GRAB_SUCCESS when this client could take the pointer (and gives it back at once)."""
        status = _x.XGrabPointer(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
        if status == GRAB_SUCCESS:
            _x.XUngrabPointer(self.dpy, 0)
        _x.XSync(self.dpy, 0)
        return status

    def input_rectangles(self, window):
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = _xext.XShapeGetRectangles(self.dpy, int(window), SHAPE_INPUT, ctypes.byref(count),
                                          ctypes.byref(ordering))
        if rects:
            _x.XFree(rects)
        return count.value

    def cardinals(self, window, name):
        """A 32-bit property as a list of numbers; None when the window has none."""
        actual, fmt, n, after, data = _ulong(), ctypes.c_int(), _ulong(), _ulong(), ctypes.c_void_p()
        _x.XGetWindowProperty(self.dpy, int(window), self.atom(name), 0, 1 << 20, 0, 0, ctypes.byref(actual),
                              ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
        if not data.value:
            return None
        values = list(ctypes.cast(data, ctypes.POINTER(_ulong))[: n.value]) if fmt.value == 32 else None
        _x.XFree(data)
        return [v & 0xFFFFFFFF for v in values] if values is not None else None

    def pixel(self, window, x, y):
        """The 0xRRGGBB value of one pixel of a window (a 24- or 32-bit visual)."""
        image = _x.XGetImage(self.dpy, int(window), x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        data = ctypes.cast(ctypes.c_void_p.from_address(image + 16).value, ctypes.POINTER(ctypes.c_uint32))
        value = data[0] & 0xFFFFFF
        # XDestroyImage: free the data, then the structure.
        _x.XFree(ctypes.c_void_p.from_address(image + 16))
        _x.XFree(ctypes.c_void_p(image))
        return value


class SettingsManager:
    """An XSETTINGS manager for screen 0 that holds one setting, Gdk/WindowScalingFactor."""

    def __init__(self, display, scale):
        self.d = display
        self.window = _x.XCreateSimpleWindow(display.dpy, display.root, -10, -10, 1, 1, 0, 0, 0)
        self.serial = 0
        self.set_scale(scale)
        _x.XSetSelectionOwner(display.dpy, display.atom("_XSETTINGS_S0"), self.window, 0)
        _x.XSync(display.dpy, 0)

    def set_scale(self, scale):
        self.serial += 1
        name = b"Gdk/WindowScalingFactor"
        padded = name + b"\0" * (-len(name) % 4)
        body = struct.pack("<BxH", 0, len(name)) + padded + struct.pack("<Ii", self.serial, scale)
        data = struct.pack("<BxxxII", 0, self.serial, 1) + body
        prop = self.d.atom("_XSETTINGS_SETTINGS")
        _x.XChangeProperty(self.d.dpy, self.window, prop, prop, 8, 0, data, len(data))
        _x.XSync(self.d.dpy, 0)
