#!/usr/bin/env python3
"""A client of Corvalle.so in another language: the exported C functions
through ctypes, as an embedding application written in Python uses them.

    exported_client.py PATH/TO/Corvalle.so
"""
import ctypes
import os
import struct
import sys
import tempfile
import unittest
import zlib

LIBRARY_PATH = None

# Result codes of filter/Corvalle.h.
DONE = 0
OUTPUT_IS_FOLDER = 5
LOAD_FAILED = 31
SAVE_FAILED = 33

WIDTH, HEIGHT = 64, 48  # one size for all photos: each size builds the networks again

ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_float)
NO_PROGRESS = ProgressCallback()  # null: the plug-in draws its own bar on standard output


def private_folders():
    """Settings, caches and logs of this run go to a folder of its own."""
    root = tempfile.mkdtemp(prefix="py-", dir=os.environ.get("CORVALLE_TEST_TMP") or None)
    for variable, sub in [("CORVALLE_SETTINGS_DIR", "settings"), ("CORVALLE_CACHE_DIR", "cl-cache"),
                          ("CORVALLE_LOG_DIR", "log"), ("HOME", "home"),
                          ("XDG_CACHE_HOME", "home/.cache"), ("XDG_CONFIG_HOME", "home/.config")]:
        path = os.path.join(root, sub)
        os.makedirs(path, exist_ok=True)
        os.environ[variable] = path


def load_library(path):
    lib = ctypes.CDLL(path)
    lib.createInstance.restype = ctypes.c_void_p
    lib.createInstance.argtypes = []
    lib.clearInstance.restype = None
    lib.clearInstance.argtypes = [ctypes.c_void_p]
    lib.getPluginVersion.restype = ctypes.c_int
    lib.getPluginVersion.argtypes = []
    lib.getSettingsInJson.restype = None
    lib.getSettingsInJson.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32]
    lib.setSettingsFromJson.restype = ctypes.c_int
    lib.setSettingsFromJson.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.processImageFromFile.restype = ctypes.c_int
    lib.processImageFromFile.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_int32,
                                         ctypes.c_uint, ProgressCallback, ctypes.c_float, ctypes.c_float]
    lib.processImageFromArray.restype = ctypes.c_int
    lib.processImageFromArray.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_uint32,
                                          ctypes.c_uint32, ctypes.c_int32, ctypes.c_bool, ProgressCallback,
                                          ctypes.c_float, ctypes.c_float]
    return lib


def test_photo_rgba():
    """A bright oval on a graded background, RGBA floats, rows from the top."""
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            dx = (x - WIDTH / 2) / (WIDTH / 3)
            dy = (y - HEIGHT / 2) / (HEIGHT / 2.5)
            grade = (x + y) / (WIDTH + HEIGHT)
            if dx * dx + dy * dy < 1:
                pixels += [0.85, 0.65, 0.55, 1.0]
            else:
                pixels += [0.1 + 0.3 * grade, 0.15 + 0.3 * grade, 0.2 + 0.3 * grade, 1.0]
    return pixels


def write_png(path, rgba):
    """An 8-bit RGB PNG of the photo (zlib only, no imaging package)."""
    rows = b""
    for y in range(HEIGHT):
        rows += b"\x00" + bytes(round(rgba[(y * WIDTH + x) * 4 + c] * 255) for x in range(WIDTH) for c in range(3))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows)))
        out.write(chunk(b"IEND", b""))


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


class ExportedFunctions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = load_library(LIBRARY_PATH)
        cls.instance = cls.lib.createInstance()
        if not cls.instance:
            raise AssertionError("createInstance returned null: the bundle's networks did not load")

    @classmethod
    def tearDownClass(cls):
        cls.lib.clearInstance(cls.instance)

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(dir=os.environ.get("CORVALLE_TEST_TMP") or None)
        self.dir = self.folder.name
        self.input = os.path.join(self.dir, "in.png")
        write_png(self.input, test_photo_rgba())

    def tearDown(self):
        self.folder.cleanup()

    def process_file(self, input_path, output_path):
        return self.lib.processImageFromFile(self.instance, input_path, output_path, 0, 0, NO_PROGRESS, 1.0,
                                             0.0)

    def test_version(self):
        self.assertEqual(self.lib.getPluginVersion(), 1019)

    def test_settings_json_round_trip(self):
        # A fresh instance: the other tests leave their settings in theirs.
        instance = self.lib.createInstance()
        self.assertTrue(instance)
        try:
            full = '{"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1}'
            for size in (1, 5, 100):
                buffer = ctypes.create_string_buffer(b"x" * (size + 1))
                self.lib.getSettingsInJson(instance, buffer, size)
                self.assertEqual(buffer.raw[:size], full.encode()[:size - 1].ljust(size, b"\0"), size)
                self.assertEqual(buffer.raw[size:size + 1], b"x", "written past the buffer")
            self.assertEqual(self.lib.setSettingsFromJson(instance, b"{"), -1)
            self.assertEqual(self.lib.setSettingsFromJson(instance, full.encode()), 0)
        finally:
            self.lib.clearInstance(instance)

    def test_rgba_array(self):
        original = test_photo_rgba()
        array = (ctypes.c_float * len(original))(*original)
        seen = []
        callback = ProgressCallback(lambda context, percent: seen.append(percent))
        code = self.lib.processImageFromArray(self.instance, array, WIDTH, HEIGHT, 0, False, callback, 2.0, 0.5)
        self.assertEqual(code, DONE)
        self.assertTrue(seen and all(0 <= p <= 100 for p in seen), seen)
        result = list(array)
        self.assertNotEqual(result, [ctypes.c_float(v).value for v in original])
        self.assertTrue(all(result[i] == 1.0 for i in range(3, len(result), 4)))
        self.assertTrue(all(0.0 <= result[i] <= 1.0 for i in range(len(result))))

        buffer = ctypes.create_string_buffer(100)
        self.lib.getSettingsInJson(self.instance, buffer, 100)
        self.assertEqual(buffer.value, b'{"Alpha1":2.0,"Alpha2":0.5,"Layer":0,"Scale":0}')

    def test_output_path_table(self):
        d = self.dir
        bare = os.path.join(d, "pic")
        write_png(bare, test_photo_rgba())
        cases = [
            # (input, output, code, file expected, folder expected)
            (self.input, "", DONE, os.path.join(d, "Retouched", "in_retouched.png"), None),
            (self.input, os.path.join(d, "out"), OUTPUT_IS_FOLDER, None, os.path.join(d, "out")),
            (self.input, os.path.join(d, "made", "res.tif"), DONE, os.path.join(d, "made", "res.tif"), None),
            # A "." in a folder name: the target file "c" has no format, which
            # is refused before its folder is made.
            (self.input, os.path.join(d, "a.b", "c"), SAVE_FAILED, None, None),
            # An input without a dot: a target without extension.
            (bare, "", SAVE_FAILED, None, os.path.join(d, "Retouched")),
            (os.path.join(d, "missing.png"), "", LOAD_FAILED, None, None),
        ]
        for input_path, output_path, code, expected_file, expected_folder in cases:
            with self.subTest(input=input_path, output=output_path):
                self.assertEqual(self.process_file(input_path, output_path), code)
                if expected_file:
                    self.assertTrue(os.path.isfile(expected_file), expected_file)
                if expected_folder:
                    self.assertTrue(os.path.isdir(expected_folder), expected_folder)
        self.assertEqual(png_size(os.path.join(d, "Retouched", "in_retouched.png")), (WIDTH, HEIGHT))
        self.assertFalse(os.path.exists(os.path.join(d, "a.b")))
        self.assertFalse(os.path.exists(os.path.join(d, "Retouched", "pic_retouched")))

    def test_non_ascii_folders(self):
        for name in ("\u00e4", "\u00f6", "\u65e5"):
            os.mkdir(os.path.join(self.dir, name))
            write_png(os.path.join(self.dir, name, "in.png"), test_photo_rgba())
            self.assertEqual(self.process_file(os.path.join(self.dir, name, "in.png"), ""), DONE)
        for name in ("\u00e4", "\u00f6", "\u65e5"):
            self.assertEqual(png_size(os.path.join(self.dir, name, "Retouched", "in_retouched.png")), (WIDTH, HEIGHT))
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["in.png", "\u00e4", "\u00f6", "\u65e5"]))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    LIBRARY_PATH = sys.argv.pop(1)
    private_folders()
    unittest.main(verbosity=2)
