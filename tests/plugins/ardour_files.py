"""What ardour_session.py reads and writes besides Ardour itself: Ardour's
private configuration, 32-bit float WAV files, and the plug-in's state inside a saved Ardour session
(the processor's state XML in JUCE's binary wrapping: for LV2 as the
"StateString" property of the state file beside the session, in JUCE's own
base-64 form; for VST3 in the session's <chunk> element, standard base 64,
in VST3's preset layout)."""
import base64
import os
import re
import struct

import numpy as np

URI = "https://marrowworks.com/plugins/tavro"
STATE_MAGIC = b"VC2!"


def write_config(config_home, vst3_folder):
    """Ardour's configuration for a user of its own: the Dummy backend shown,
    the VST3 folder searched."""
    folder = os.path.join(config_home, "ardour7")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config"), "w") as config:
        config.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                     '    <Option name="hide-dummy-backend" value="0"/>\n'
                     f'    <Option name="plugin-path-vst3" value="{vst3_folder}"/>\n'
                     '  </Config>\n</Ardour>\n')


def read_float_wav(path):
    """A mono 32-bit float WAV file's samples."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    position = 12
    fmt = None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            if fmt is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 1 or fmt[5] != 32:
                raise ValueError(f"{path}: not mono 32-bit float ({fmt})")
            return np.frombuffer(body, dtype="<f4").astype(np.float32)
        position += 8 + size + (size & 1)
    raise ValueError(f"{path} holds no samples")


# JUCE's MemoryBlock::toBase64Encoding: "<size>." then six bits a character,
# least significant first, from this table.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, _, digits = text.partition(".")
    value = 0
    for i, character in enumerate(digits):
        value |= JUCE_BASE64.index(character) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(count))


def unwrap(block):
    """The state XML inside JUCE's binary wrapping, and where it sits."""
    start = block.find(STATE_MAGIC)
    if start < 0:
        raise ValueError("no processor state in the plug-in's saved state")
    length = struct.unpack("<I", block[start + 4:start + 8])[0]
    return start + 8, length


class PluginState:
    """Tavro's state as the saved session holds it."""

    def __init__(self, folder, name, fmt):
        self.folder, self.name, self.fmt = folder, name, fmt

    def _session(self):
        with open(os.path.join(self.folder, self.name + ".ardour")) as f:
            return f.read()

    def _lv2_state_file(self, session):
        processor = re.search(r'<Processor id="(\d+)" name="Tavro"[^>]*type="lv2".*?state-dir="([^"]+)"', session, re.S)
        if processor is None:
            raise ValueError("the session holds no Tavro LV2 processor with a state")
        return os.path.join(self.folder, "plugins", processor.group(1), processor.group(2), "state.ttl")

    def _block(self):
        session = self._session()
        if self.fmt == "LV2":
            with open(self._lv2_state_file(session)) as f:
                ttl = f.read()
            encoded = re.search(r'<' + re.escape(URI) + r':StateString>\s+"([^"]+)"', ttl).group(1)
            return juce_base64_decode(encoded)
        chunk = re.search(r'type="vst3" unique-id="[0-9A-F]+".*?<chunk>([^<]+)</chunk>', session, re.S)
        if chunk is None:
            raise ValueError("the session holds no Tavro VST3 processor with a state")
        return base64.b64decode(chunk.group(1))

    def text(self):
        block = self._block()
        start, length = unwrap(block)
        return block[start:start + length].decode("utf-8")

    def edit(self, change):
        """Replaces the state XML by change(xml), wherever it sits."""
        block = self._block()
        start, length = unwrap(block)
        xml = change(block[start:start + length].decode("utf-8")).encode("utf-8")
        delta = len(xml) - length
        block = block[:start - 4] + struct.pack("<I", len(xml)) + xml + block[start + length:]
        session = self._session()
        if self.fmt == "LV2":
            path = self._lv2_state_file(session)
            with open(path) as f:
                ttl = f.read()
            ttl = re.sub(r'(<' + re.escape(URI) + r':StateString>\s+")[^"]+(")',
                         lambda m: m.group(1) + juce_base64_encode(block) + m.group(2), ttl)
            with open(path, "w") as f:
                f.write(ttl)
            return
        block = vst3_preset_resized(block, start, delta)
        session = re.sub(r'(type="vst3" unique-id="[0-9A-F]+".*?<chunk>)[^<]+(</chunk>)',
                         lambda m: m.group(1) + base64.b64encode(block).decode() + m.group(2), session, count=1,
                         flags=re.S)
        with open(os.path.join(self.folder, self.name + ".ardour"), "w") as f:
            f.write(session)


def vst3_preset_resized(preset, where, delta):
    """A VST3 preset ("VST3", version, class ID, the chunk list's offset;
    the chunks; "List", their count and each one's ID, offset and size) whose
    chunk holding byte `where` grew by `delta` bytes there."""
    if preset[:4] != b"VST3":
        raise ValueError("the VST3 state is not in VST3's preset layout")
    list_offset = struct.unpack("<q", preset[40:48])[0] + delta
    preset = preset[:40] + struct.pack("<q", list_offset) + preset[48:]
    if preset[list_offset:list_offset + 4] != b"List":
        raise ValueError("the VST3 state has no chunk list")
    count = struct.unpack("<i", preset[list_offset + 4:list_offset + 8])[0]
    entries = bytearray(preset[list_offset + 8:])
    for i in range(count):
        entry = 20 * i
        offset, size = struct.unpack("<qq", entries[entry + 4:entry + 20])
        if offset <= where < offset + size:
            size += delta
        elif offset > where:
            offset += delta
        entries[entry + 4:entry + 20] = struct.pack("<qq", offset, size)
    return preset[:list_offset + 8] + bytes(entries)


def state_parameters(xml):
    """The parameter values a state holds, by parameter ID."""
    return {m.group(1): float(m.group(2)) for m in re.finditer(r'<PARAM id="([^"]+)" value="([^"]+)"', xml)}
