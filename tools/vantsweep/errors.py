"""The two kinds of error the sweep reports, and the import of the Debian
packages it relies on. Every module may raise these; only cli.main prints
them, as one "Error: " line."""

import importlib


class SweepError(Exception):
    """A user error: printed as one "Error: " line, exit code 2."""
    code = 2


class FailError(SweepError):
    """A failure that is not the user's wording (disk, program, missing
    package): one "Error: " line, exit code 1."""
    code = 1


DEBIAN_PACKAGE = {"pandas": "python3-pandas", "scipy": "python3-scipy",
                  "matplotlib": "python3-matplotlib", "tqdm": "python3-tqdm"}


def require(module):
    """Imports a module that comes from a Debian package, or says which."""
    try:
        return importlib.import_module(module)
    except ImportError:
        package = DEBIAN_PACKAGE[module.split(".")[0]]
        raise FailError("vant-sweep needs Debian's %s: apt-get install %s (or tools/setup.sh)"
                        % (package, package))
