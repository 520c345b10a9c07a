"""`rho`: a load given as a share of the saturation rate. A grid axis
rho=0.1..1.2:0.1 is no option of the program: for each point, the other
options are checked and solved by Bianchi's saturated model (vant-model
without a load, cached with the folder's model rows), and the point runs
with load = rho x that rate in frames/s per station (six significant
digits). The point keeps both: `load` as the program reads it, and `rho`
as a parameter of its own, left out of its identity."""

from .errors import SweepError
from .program import find_program, float_text, make_point
from .report import number

NAME = "rho"
# Options with which a share of the saturation rate means nothing, or that
# the model does not describe.
CLASHES = {"load": "rho gives the load itself", "loads": "rho gives every station's load"}


def shares(givens):
    return any(name == NAME for given in givens for name, _ in given)


def base(given):
    return tuple(pair for pair in given if pair[0] != NAME)


def bases(givens):
    return list(dict.fromkeys(base(given) for given in givens))


def gap(params, given):
    """Why rho cannot give a point's load (its effective values, the
    options given), or None."""
    for name, why in CLASHES.items():
        # Given as 0 too: vant would take the first of two.
        if params.get(name, "") not in ("", "0") or name in given:
            return "rho and %s=%s cannot be swept together: %s" % (
                name, given.get(name, params.get(name)), why)
    why = None
    if params.get("rssi_typ", "0") not in ("0", ""):
        why = "fading (rssi_typ=%s): the model assumes an ideal channel" % params["rssi_typ"]
    if params.get("topology", ""):
        why = "a topology: the model assumes every station hears every other"
    return why and ("rho needs Bianchi's saturation rate, which the model gives for no point "
                    "with %s" % why)


def share_of(text):
    value = number(text)
    if value is None or value <= 0:
        raise SweepError("rho=%s: a share of the saturation rate is a number above 0, e.g. "
                         "rho=0.1..1.2:0.1" % text)
    return value


def loads_of(program, axes, checks, args, out):
    """The grid's points with rho replaced by their load, and the rho of
    each (by its new options). `checks`: those of bases(givens)."""
    from .grid import combinations
    from .model import Cache, saturation_rate  # only a sweep with rho reads it
    from .sweep import checked_points
    givens = list(dict.fromkeys(combinations(axes)))
    for given in givens:
        share_of(dict(given)[NAME])
    checked_points(program, axes, checks, args.allow_warnings)  # refuses as any sweep
    points = {check.given: make_point(check, ()) for check in checks}
    for point in points.values():
        why = gap(point.params, dict(point.given))
        if why:
            raise SweepError(why)
    cache = Cache(out, find_program(args.vant_model, "vant-model"))
    rows = cache.rows_of([(p.key, p.given) for p in points.values()],
                         progress=not args.quiet)
    loaded, derived = [], {}
    for given in givens:
        point = points[base(given)]
        rate = saturation_rate(rows[point.key], point.params)
        if not rate:
            raise SweepError("vant-model gives no saturation rate for %s" % (
                " ".join("%s=%s" % pair for pair in point.given) or "(defaults)"))
        share = share_of(dict(given)[NAME])
        load = "%.6g" % (share * rate)
        new = tuple(("load", load) if name == NAME else (name, value) for name, value in given)
        loaded.append(new)
        derived[new] = {NAME: float_text(share)}
    return loaded, derived
