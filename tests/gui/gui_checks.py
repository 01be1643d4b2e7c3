"""What every GUI test script shares: the check log and a private home for the program."""
import os

# Every failed check, in order; a script exits non-zero when this is not empty.
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def isolated_env(home):
    """The environment for a program whose data, cache and settings stay under `home`."""
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    for sub in ("data", "cache", "config"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env
