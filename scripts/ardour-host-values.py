#!/usr/bin/env python3
"""Reads what scripts/ardour-host-values.sh collects from Ardour 7 and judges it.

  ardour-host-values.py chunk SESSION.ardour OUT   writes the instance's state chunk from the session
  ardour-host-values.py report WORK                compares and prints; exits 1 on any difference

A session keeps three things for every parameter of a VST3 insert (Ardour 7.3):
  Controllable  <Processor><Controllable parameter=i value=v>: the insert's control's own user value
                (AutomationControl::get_save_value). Loading the session sets the control, and
                through it the plug-in, to it.
  Port          <Processor><vst3><Port id=ParamID value=v>: Ardour's copy of the plug-in's normalised
                value (VST3PI::get_parameter), also applied on load, before the state chunk.
  chunk         <Processor><vst3><chunk>: base64 of Ardour's VST3 preset stream; its component part
                is the plug-in's state, binary XML with each parameter's value in its own units.
The instance's own normalised values are those Ardour reads from the plug-in's edit controller once a
new instance has loaded that chunk (the probe step).
"""
import base64
import re
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

TOLERANCE = 1e-5      # between values that went through float text
READBACK_TOLERANCE = 5e-4
DRY_WET = "General - General Dry/Wet"
XML_MAGIC = 0x21324356


def juce_param_id(string_id):
    """The VST3 ParamID JUCE 7 gives a parameter: String::hashCode, top bit cleared."""
    h = 0
    for ch in string_id:
        h = (31 * h + ord(ch)) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def instance_node(session_file):
    processors = [p for p in ET.parse(session_file).iter("Processor")
                  if p.get("type") == "vst3" and p.get("name") == "Kinora Vastel"]
    if len(processors) != 1:
        sys.exit(f"{session_file}: expected one Kinora Vastel insert, found {len(processors)}")
    return processors[0]


def chunk_bytes(node):
    chunk = node.find("vst3/chunk")
    if chunk is None or not (chunk.text or "").strip():
        sys.exit("the session holds no state chunk for the instance")
    return base64.b64decode(chunk.text.strip())


def component_state(stream):
    """The 'Comp' entry of Ardour's VST3 preset stream (header, entries, list at the end)."""
    if stream[:4] != b"VST3":
        sys.exit("the state chunk is not a VST3 preset stream")
    list_offset = struct.unpack_from("<q", stream, 40)[0]
    if stream[list_offset:list_offset + 4] != b"List":
        sys.exit("the state chunk has no entry list")
    count = struct.unpack_from("<i", stream, list_offset + 4)[0]
    for k in range(count):
        at = list_offset + 8 + k * 20
        ident = stream[at:at + 4]
        offset, size = struct.unpack_from("<qq", stream, at + 4)
        if ident == b"Comp":
            return stream[offset:offset + size]
    sys.exit("the state chunk has no component state")


def state_values(node):
    """The plug-in's own parameter values in its units, by VST3 ParamID, from the state chunk."""
    comp = component_state(chunk_bytes(node))
    magic, length = struct.unpack_from("<II", comp, 0)
    if magic != XML_MAGIC:
        sys.exit("the component state is not the plug-in's binary XML")
    root = ET.fromstring(comp[8:8 + length].rstrip(b"\0"))
    return {juce_param_id(p.get("id")): (p.get("id"), float(p.get("value"))) for p in root.iter("PARAM")}


def session_values(node):
    controls = {int(c.get("parameter")): (c.get("name"), float(c.get("value")))
                for c in node.findall("Controllable") if c.get("parameter") is not None}
    ports = [(int(p.get("id")), float(p.get("value"))) for p in node.findall("vst3/Port")]
    return controls, ports


def lua_values(path):
    values = {}
    for line in Path(path).read_text().splitlines():
        m = re.match(r"value (\d+) (\S+)$", line)
        if m:
            values[int(m.group(1))] = float(m.group(2))
    return values


def differs(a, b, tolerance=TOLERANCE):
    return abs(a - b) > tolerance


def fmt(v):
    return f"{v:.6g}"


def report(work):
    work = Path(work)
    session = work / "session"
    fresh = instance_node(session / "kv.ardour")
    controls, ports = session_values(fresh)
    plain = state_values(fresh)
    instance = lua_values(work / "probe.txt")
    reloaded_host = lua_values(work / "reload.txt")
    count = len(controls)
    failures = []

    # Ardour writes the Ports in the plug-in's parameter order (VST3Plugin::add_state).
    if len(ports) != count or sorted(instance) != sorted(controls):
        sys.exit(f"{count} controls, {len(ports)} ports, {len(instance)} values read from the instance: "
                 "cannot pair them")
    port_of = {i: ports[i] for i in range(count)}
    unmatched = [i for i in range(count) if port_of[i][0] not in plain]
    if unmatched:
        names = ", ".join(controls[i][0] for i in unmatched)
        print(f"note: no record in the plug-in's state for {names} (JUCE's wrapper keeps its bypass apart)")

    def plain_of(i):
        entry = plain.get(port_of[i][0])
        return f"{entry[1]:.6g} ({entry[0]})" if entry else "-"

    print("1. Fresh instance: the session file against the instance")
    print("   (instance value: what the plug-in's edit controller reports once a new instance has loaded")
    print("    the session's state chunk; state value: the chunk's own record, in the parameter's units)")
    for title, value_of in (("Controllable values (the insert's controls)", lambda i: controls[i][1]),
                            ("Port values (Ardour's copy beside the chunk)", lambda i: port_of[i][1])):
        different = [i for i in sorted(controls) if differs(value_of(i), instance[i])]
        print(f"   {title}: {len(different)} of {count} differ")
        if different:
            print(f"     {'index':>5}  {'name':<44} {'session':>10} {'instance':>10}  state value")
            for i in different:
                print(f"     {i:>5}  {controls[i][0]:<44} {fmt(value_of(i)):>10} {fmt(instance[i]):>10}  {plain_of(i)}")
        failures += [f"{title.split(' (')[0]}: {len(different)} of {count} differ"] if different else []

    print()
    print("   Reloaded (the session loaded, the engine run 3 s, saved as snapshot 'reloaded'):")
    after = instance_node(session / "reloaded.ardour")
    after_controls, after_ports = session_values(after)
    after_plain = state_values(after)
    name_of_port = {port_of[i][0]: controls[i][0] for i in range(count)}
    fresh_session, fresh_instance = "the fresh session's", "the fresh instance's values"
    changes = [
        ("the instance's state values", fresh_session, {k: v[1] for k, v in plain.items()},
         {k: v[1] for k, v in after_plain.items()}, lambda k: plain[k][0]),
        ("Ardour's values after the load", fresh_instance, instance, reloaded_host, lambda i: controls[i][0]),
        ("Controllable values", fresh_session, {i: v[1] for i, v in controls.items()},
         {i: v[1] for i, v in after_controls.items()}, lambda i: controls[i][0]),
        ("Port values", fresh_session, dict(ports), dict(after_ports), lambda k: name_of_port.get(k, str(k))),
    ]
    for title, reference, before, now, name in changes:
        keys = sorted(set(before) | set(now), key=str)
        changed = [k for k in keys if k not in before or k not in now or differs(before[k], now[k])]
        print(f"   {title}: {len(changed)} of {len(keys)} differ from {reference}")
        for k in changed:
            print(f"     {name(k):<50} {fmt(before[k]) if k in before else '-':>10} -> "
                  f"{fmt(now[k]) if k in now else '-':>10}")
        if changed:
            failures.append(f"reload: {title}: {len(changed)} of {len(keys)} changed")

    print()
    print("2. Host write read-back (the insert's control set_value, read with get_value)")
    wrong = readings = 0
    last = None
    drywet = next((i for i in controls if controls[i][0] == DRY_WET), None)
    if drywet is not None:
        print(f"   the session holds {DRY_WET}: control {controls[drywet][1]:.3f}, port {port_of[drywet][1]:.3f}, "
              f"instance {instance[drywet]:.3f}")
    for line in (work / "write.txt").read_text().splitlines():
        if m := re.match(r"readback (\S+) (\d+) (\S+)$", line):
            written, ms, value = float(m.group(1)), int(m.group(2)), float(m.group(3))
            last = written
            bad = differs(value, written, READBACK_TOLERANCE)
            wrong += bad
            readings += 1
            label = "at once" if ms == 0 else f"{ms:>4} ms"
            print(f"   wrote {written:.3f}, {label}: {value:.3f}{'   WRONG' if bad else ''}")
    if wrong:
        failures.append(f"read-back: {wrong} readings differ from the value written")
    if readings != 2 * 11:
        failures.append(f"read-back: {readings} readings of the 22 expected")
    if drywet is not None and last is not None:
        # What the session saved after the writes holds; the state's record is comparable where the
        # parameter's units are its normalised value, as the fresh instance shows.
        written_node = instance_node(session / "written.ardour")
        written_controls, written_ports = session_values(written_node)
        record = state_values(written_node).get(port_of[drywet][0])
        saved = [("control", written_controls[drywet][1]), ("port", written_ports[drywet][1])]
        if record and not differs(plain[port_of[drywet][0]][1], instance[drywet]):
            saved.append(("instance", record[1]))
        print("   saved after the writes (snapshot 'written'): "
              + ", ".join(f"{what} {value:.3f}" for what, value in saved))
        off = [what for what, value in saved if differs(value, last, READBACK_TOLERANCE)]
        if off:
            failures.append(f"after the writes the saved {' and '.join(off)} of {DRY_WET} differ from {last}")

    print()
    if failures:
        print("FAIL: " + "; ".join(failures))
        return 1
    print(f"PASS: all {count} values agree, nothing changed on reload, every read-back held the value written")
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "chunk":
        Path(sys.argv[3]).write_bytes(chunk_bytes(instance_node(sys.argv[2])))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "report":
        return report(sys.argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
