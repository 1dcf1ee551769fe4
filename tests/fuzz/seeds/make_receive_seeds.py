#!/usr/bin/env python3
# Writes the seed inputs of the receive fuzz target (tests/fuzz/seeds/receive): short runs of
# records that register and check in, change and list shortcuts, list methods and objects, add
# and remove children, ping, log in and out, send a file, burst pings and receive a file. The
# record layout is the one LLVMFuzzerTestOneInput and DeliverNext describe in receive_fuzz.cpp,
# and the method numbers follow its MethodNames table.
import os, struct
names = ["AddMachine", "DelMachine", "SetMachine", "CheckIn", "CheckOut", "Refresh", "Ping",
    "LogIn", "LogOut", "Kick", "ObjectList", "GetObjectId", "Name", "Echo",
    "PutFile", "CreateFile", "WriteFile", "CloseFile", "SetFileBuffer", "AddObject", "DelObject",
    "DelChildren", "AddShortCut", "DelShortCut", "ShortCutList", "MethodList", "GetMethod", "MemoryUsage",
    "MemoryUsageSnapshot", "MemoryList", "DriverList", "Access", "SetPassword", "UnSetPassword", "Print",
    "Startup", "Create", "Update", "Event", "GetLayout", "SetLayout", "BindList", "Info", "", "Connect",
    "Disconnect", "AddClient", "DelClient", "UpdateAllData", "RequestUpdate", "ClientList", "ClientLoad", "TimeStamp",
    "DoubleSided", "IOR", "Emission", "Diffuse", "Target", "TMatrix", "ParentSpace", "Position", "Rotation",
    "Scaling", "GetTMatrix", "Cuttable"]
ROOT, MACHINE, NETWORK, CONSOLE, INPUT, KEY, SERVER, MATERIAL, LINK, MESH = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
def rec(kind, body): return bytes([kind]) + struct.pack('<H', len(body)) + body
def block(method, text=b"", target=ROOT, level=1, sync=False, machine=0, raw_payload=None):
    flags = 0x40 | level | (0 if sync else 0x20)
    payload = raw_payload if raw_payload is not None else text + b"\0"
    body = bytes([names.index(method), flags, target, 0]) + struct.pack('<I', 0) + payload
    return rec(0 | (machine << 2), body)
def answer(payload, which=0): return rec(2 | (which << 4), payload)
ack = lambda v: b"\0" + struct.pack('<I', v)
seeds = {
 "register": bytes([1]) + block("AddMachine", b'"P" true 0', level=0) + block("CheckIn", b"pw", level=0, sync=True),
 "shortcuts": bytes([1 | 2 << 1]) + block("AddShortCut", b"Net Root/A/Console") + block("ShortCutList") +
              block("DelShortCut", b"Net") + block("AddShortCut", b"Network Root/A/Console") + block("DelShortCut", b"~"),
 "listings": bytes([1 | 2 << 1]) + block("MethodList", target=NETWORK) + block("ObjectList") + block("ObjectList", target=MACHINE) +
             block("GetMethod", b"M", level=0, sync=True, target=CONSOLE) + block("MemoryUsage", target=MACHINE) +
             block("MemoryList", target=MACHINE) + block("DriverList", target=NETWORK),
 "children": bytes([1 | 2 << 1]) + block("AddObject", b"T BaseClass", target=CONSOLE) + block("AddObject", b"U BaseClass", target=CONSOLE) +
             block("DelChildren", target=CONSOLE) + block("AddObject", b"V BaseClass", target=MACHINE) + block("DelObject", b"V", target=MACHINE),
 "ping": bytes([1 | 3 << 1]) + block("Ping", b"P") + answer(ack(1)) + block("Ping", b"P") + rec(3, b"") * 30,
 "login": bytes([1 | 2 << 1]) + block("LogIn", b"P pw") + answer(ack(1)) + block("LogOut", b"P") + answer(ack(1)),
 "putfile": bytes([1 | 3 << 1]) + block("PutFile", b"P chunks", target=NETWORK) +
            answer(struct.pack('<HIHI', 1, 0x0200000A, 0, 0x5678)) + answer(ack(7)) + answer(ack(1)) * 8,
 "burst": bytes([1 | 3 << 1 | 8]) + block("Ping", b"P") + block("Ping", b"P") * 24,
 "receive": bytes([1 | 2 << 1]) + block("CreateFile", target=NETWORK, level=0, sync=True, raw_payload=b"f".ljust(32, b"\0")) +
            block("WriteFile", target=NETWORK, level=0, sync=True, raw_payload=b"\0" + struct.pack('<I', 1) + b"data" + b"\0\0\0") +
            block("CloseFile", target=NETWORK, level=0, sync=True, raw_payload=b"f".ljust(33, b"\0") + struct.pack('<IQ', 1, 4)),
 "placement": bytes([1 | 2 << 1]) + block("Connect", target=MESH, level=0, raw_payload=b"") +
              block("TMatrix", target=MESH, level=0,
                    raw_payload=b"\0" + struct.pack('<16f', 0, -2, 0, 5, 2, 0, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1)) +
              block("TMatrix", target=MESH, level=0, raw_payload=b"\0" + struct.pack('<8f', *range(8))) +
              block("Position", target=MESH, level=0, raw_payload=b"\0" + struct.pack('<3f', 1, 2, 3)) +
              block("Rotation", target=MESH, level=0, raw_payload=b"\0" + struct.pack('<4f', 1.5, 0, 0, 0)) +
              block("Scaling", target=MESH, level=0, raw_payload=b"\0" + struct.pack('<2f', 2, 2)) +
              block("GetTMatrix", target=MESH, level=0, sync=True, raw_payload=b"\0") +
              block("Cuttable", target=MESH, level=0, raw_payload=b"\0") +
              block("UpdateAllData", target=MESH, raw_payload=b"") +
              block("Disconnect", target=MESH, level=0, raw_payload=b""),
 "scene": bytes([1 | 2 << 1]) + block("Connect", target=MATERIAL, level=0, raw_payload=b"") +
          block("IOR", target=MATERIAL, level=0, raw_payload=b"\0\0\0\0\x40") +
          block("IOR", target=MATERIAL, level=0, raw_payload=b"\0\0\0") +
          block("DoubleSided", target=MATERIAL, level=0, raw_payload=b"\1") +
          block("Target", target=LINK, level=0, raw_payload=b"Root/A".ljust(256, b"\0")) +
          block("Target", target=LINK, level=0, raw_payload=b"short") +
          block("UpdateAllData", target=MATERIAL, raw_payload=b"") + block("ClientList", target=MATERIAL) +
          block("AddClient", target=LINK, level=0, raw_payload=struct.pack('<HIHI', 1, 0x0200000A, 0, 0x1234)) +
          block("Connect", target=SERVER, level=0, raw_payload=b"") + rec(3, b"") +
          block("TimeStamp", target=SERVER, level=0, raw_payload=b"\0" + struct.pack('<Q', 5)) +
          block("RequestUpdate", target=MATERIAL, level=0, raw_payload=b"") + answer(ack(1)) +
          block("Disconnect", target=MATERIAL, level=0, raw_payload=b"") +
          block("Disconnect", target=SERVER, level=0, raw_payload=b""),
 "unprotected": bytes([0 | 1 << 1]) + block("Echo", target=MACHINE, level=0, sync=True) + block("AddShortCut", b"x Root") +
                block("SetMachine", level=0, raw_payload=b"\0" + b"Q".ljust(64, b"\0") + b"\0" * 24),
 "input": bytes([1 | 2 << 1]) +
          block("Event", target=KEY, level=0, raw_payload=b"\0" + struct.pack('<HIHIIBBH', 0xFFFF, 0, 0, 0x100001, 1, 0, 1, 0)) +
          block("Event", target=INPUT, level=0, raw_payload=b"\0" + struct.pack('<HIHIfBBH', 0xFFFF, 0, 0, 7, 0.5, 1, 0, 0)) +
          block("Event", target=KEY, level=0, raw_payload=b"\0" * 7) +
          block("GetLayout", target=KEY, level=0, sync=True, raw_payload=b"\0" * 21) +
          block("SetLayout", b"x X \"\" y", target=KEY) + block("Info", target=KEY) + block("BindList", target=KEY),
}
d = os.path.join(os.path.dirname(os.path.abspath(__file__)), "receive")
for name, data in seeds.items():
    open(os.path.join(d, name), "wb").write(data)
print(len(seeds))
