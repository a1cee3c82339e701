"""grimkit serve's page in a real browser: headless Chromium driven by
Selenium (Debian's chromium, chromium-driver and python3-selenium, run by
/usr/bin/python3). Every part missing is a failure, never a skip.

    serve_browser_test.py GRIMKIT FIXTURE_MAKER SCREENSHOT_DIR

On generated files: the tree opens and expands, search finds entries, each
texture's canvas holds the texture's RGBA, a sound's decoded buffer holds
its samples and loop, Extract selected writes what grimkit extract writes,
Back brings a view back, and names full of markup stay text."""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "programs", "grimkit", "serve"))
import serve_harness  # noqa: E402
from security_test import compare_trees  # noqa: E402

from PIL import Image  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

GRIMKIT = [os.path.abspath(sys.argv[1])]
MAKER = sys.argv[2]
SHOTS = sys.argv[3]


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,900",
                     "--autoplay-policy=no-user-gesture-required", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class ServePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.fixtures = serve_harness.fixture_folder(MAKER, "grimkit-serve-browser-", 600)
        cls.out = os.path.join(cls.root, "out")
        cls.server = serve_harness.Server(GRIMKIT, ["fixtures"], ["-C", cls.out], cwd=cls.root)
        cls.files = {os.path.basename(f["path"]): f["index"]
                     for f in json.loads(cls.server.get("/api/files")[2])["files"]}
        cls.browser = start_browser()
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        status = cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)
        assert status == 0
        assert cls.server.stderr == "", "the server wrote: " + cls.server.stderr

    # ---- helpers ----
    def open(self, hash_part=""):
        self.browser.get(self.server.url + hash_part)
        self.wait(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))

    def wait(self, condition, timeout=20):
        return WebDriverWait(self.browser, timeout, poll_frequency=0.05).until(condition)

    def js(self, script, *arguments):
        return self.browser.execute_script(script, *arguments)

    def shown(self, address):
        self.wait(lambda b: b.execute_script("return document.getElementById('view').dataset.shown") == address)

    def row_names(self):
        return self.js("return Array.from(document.querySelectorAll('#tree .row .name'), (n) => n.textContent)")

    def click_row(self, name):
        for row in self.browser.find_elements(By.CSS_SELECTOR, "#tree .row"):
            if row.find_element(By.CSS_SELECTOR, ".name").text == name:
                row.click()
                return row
        self.fail("no row %r among %r" % (name, self.row_names()))

    def check_box(self, name):
        for row in self.browser.find_elements(By.CSS_SELECTOR, "#tree .row"):
            if row.find_element(By.CSS_SELECTOR, ".name").text == name:
                return row.find_element(By.CSS_SELECTOR, "input")
        self.fail("no row %r" % name)

    def extracted(self, arguments, name):
        folder = os.path.join(self.root, name)
        subprocess.run([*GRIMKIT, "extract", "-q", "-C", folder, *arguments], check=True)
        return folder

    def fixture(self, name):
        return os.path.join(self.fixtures, name)

    def shown_path(self, name):
        """How the page names a fixture: the server serves "fixtures" from its parent."""
        return "fixtures/" + name

    # ---- the tests ----
    def test_tree_opens_and_expands(self):
        self.open()
        names = self.row_names()
        self.assertIn(self.shown_path("DATA.LNK"), names)
        self.assertEqual(len(names), len(self.files))
        self.click_row(self.shown_path("DATA.LNK"))
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: "art/" in self.row_names())
        self.assertIn("readme.txt", self.row_names())
        self.click_row("art/")
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: "packed.ssh" in self.row_names())
        # A texture inside the archive opens into its images.
        self.click_row("packed.ssh")
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: any(n.startswith("image 0") for n in self.row_names()))
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_DOWN)
        self.wait(lambda b: b.execute_script("return !!document.getElementById('picture')"))
        self.browser.save_screenshot(os.path.join(SHOTS, "archive-texture.png"))

    def test_search_finds_entries(self):
        self.open()
        box = self.browser.find_element(By.ID, "search")
        rows = [("readme", ["DATA.LNK: readme.txt"]),
                ("art/*.ssh", ["DATA.LNK: art/sky.ssh", "DATA.LNK: art/packed.ssh"]),
                ("deeper", ["DATA.LNK: snd/deeper/", "DATA.LNK: snd/deeper/q'uote&amp.txt"]),
                ("LOOP*", ["LOOPS.SDT: LOOPED"])]
        for query, expected in rows:
            with self.subTest(query):
                box.clear()
                box.send_keys(query)
                want = sorted(self.shown_path(e) for e in expected)
                self.wait(lambda b: sorted(self.row_names()) == want)
        box.clear()
        box.send_keys("*.ssh")
        self.wait(lambda b: self.js("return document.getElementById('select-found').disabled") is False)
        count = self.js("return document.querySelectorAll('#tree-space .row').length")
        self.assertGreater(count, 10)  # 200 of BIG.LNK's entries, drawn as far as the window reaches

    def test_texture_canvas_equals_texture_rgba(self):
        for name in ("tex4.ssh", "tex8.ssh", "tex24.ssh", "tex32.ssh", "second.ssh"):
            with self.subTest(name):
                index = self.files[name]
                self.open("#f=%d&e=0" % index)
                self.shown("#f=%d&e=0" % index)
                self.wait(lambda b: b.execute_script("return !!document.getElementById('picture')"))
                width, height, pixels = self.js(
                    "const c = document.getElementById('picture');"
                    "return [c.width, c.height, Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)];")
                folder = self.extracted([self.fixture(name)], "png-" + name)
                expected = Image.open(os.path.join(folder, name[:-4] + ".png")).convert("RGBA")
                self.assertEqual((width, height), expected.size)
                want = list(expected.tobytes())
                self.assertEqual(len(pixels), len(want))
                # A canvas keeps colours premultiplied by alpha: a translucent
                # pixel comes back as near as that allows, an opaque one exactly.
                for k in range(0, len(want), 4):
                    a = want[k + 3]
                    self.assertEqual(pixels[k + 3], a, "alpha of pixel %d" % (k // 4))
                    for c in range(3):
                        if a == 255:
                            self.assertEqual(pixels[k + c], want[k + c], "pixel %d" % (k // 4))
                        else:
                            self.assertLessEqual(abs(pixels[k + c] * a - want[k + c] * a), 255 + a,
                                                 "pixel %d channel %d" % (k // 4, c))
                if name == "tex32.ssh":  # alpha alone: each pixel's alpha as grey, opaque
                    self.browser.find_element(By.ID, "alpha-only").click()
                    grey = self.js("const c = document.getElementById('picture');"
                                   "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);")
                    self.assertEqual(grey[0::4], want[3::4])
                    self.assertEqual(set(grey[3::4]), {255})
                if name in ("tex4.ssh", "tex8.ssh"):  # x, y, RGBA and the palette index under the pointer
                    indices = self.server.get("/api/files/%d/images/0.indices" % index)[2]
                    for x, y in ((0, 0), (5, 3), (width - 1, height - 1)):
                        self.js("const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
                                "const s = r.width / c.width;"
                                "c.dispatchEvent(new MouseEvent('mousemove', {clientX: r.left + (arguments[0] + 0.5) * s,"
                                "clientY: r.top + (arguments[1] + 0.5) * s, bubbles: true}));", x, y)
                        at = 4 * (y * width + x)
                        self.assertEqual(self.js("return document.getElementById('pointer').textContent"),
                                         "x %d  y %d  RGBA %d %d %d %d  index %d" % (x, y, *want[at:at + 4],
                                                                                    indices[y * width + x]))
                if name == "tex8.ssh":
                    swatches = self.js("return document.querySelectorAll('#swatches .swatch').length")
                    self.assertGreater(swatches, 1)
                    self.js("document.getElementById('zoom').value = '8';"
                            "document.getElementById('zoom').dispatchEvent(new Event('change'));")
                    self.assertEqual(self.js("return document.getElementById('picture').style.width"), "%dpx" % (8 * width))
                    self.browser.save_screenshot(os.path.join(SHOTS, "texture.png"))

    def test_sound_buffer_has_samples_and_loop(self):
        index = self.files["LOOPS.SDT"]
        folder = self.extracted([self.fixture("LOOPS.SDT")], "wav")
        for e, name, loop in ((0, "LOOPED", (2800, 8400)), (1, "ONCE", None)):
            with self.subTest(name):
                self.open("#f=%d&e=%d" % (index, e))
                self.shown("#f=%d&e=%d" % (index, e))
                self.wait(lambda b: b.execute_script("return !!(window.grimkitView.sound)"))
                sound = self.js("const s = window.grimkitView.sound; return {rate: s.rate, length: s.length,"
                                "loop: s.loop, samples: Array.from(s.samples, (v) => Math.round(v * 32768))};")
                with wave.open(os.path.join(folder, "LOOPS", name + ".wav")) as w:
                    rate = w.getframerate()
                    frames = w.readframes(w.getnframes())
                want = [int.from_bytes(frames[k:k + 2], "little", signed=True) for k in range(0, len(frames), 2)]
                self.assertEqual(sound["rate"], rate)
                self.assertEqual(sound["samples"], want)
                if loop is None:
                    self.assertIsNone(sound["loop"])
                    continue
                self.assertEqual((sound["loop"]["start"], sound["loop"]["end"]), loop)
                self.browser.find_element(By.ID, "play").click()
                source = self.js("const s = window.grimkitView.sound.source;"
                                 "return [s.loop, s.loopStart * s.buffer.sampleRate, s.loopEnd * s.buffer.sampleRate];")
                self.assertEqual(source[0], True)
                self.assertAlmostEqual(source[1], loop[0], places=3)
                self.assertAlmostEqual(source[2], loop[1], places=3)
                # A click at the middle of the waveform plays from the middle.
                waveform = self.browser.find_element(By.ID, "wave")
                webdriver.ActionChains(self.browser).move_to_element(waveform).click().perform()
                offset = self.js("return window.grimkitView.sound.playedFrom")
                self.assertAlmostEqual(offset / (len(want) / rate), 0.5, delta=0.01)
                self.browser.save_screenshot(os.path.join(SHOTS, "sound.png"))
                self.browser.find_element(By.ID, "stop").click()

    def test_extract_selected_equals_grimkit_extract(self):
        self.open()
        box = self.browser.find_element(By.ID, "search")
        box.send_keys("*.ssh")
        self.wait(lambda b: self.js("return document.getElementById('select-found').disabled") is False)
        self.browser.find_element(By.ID, "select-found").click()
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE)  # the search emptied as a user empties it
        self.wait(lambda b: len(self.row_names()) == len(self.files))
        # A shift-click range: LOOPS.SDT's three sounds.
        self.click_row(self.shown_path("LOOPS.SDT"))
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: "ONCE" in self.row_names())
        self.check_box("LOOPED").click()
        box_of_music = self.check_box("MUSIC")  # the tree is drawn anew after each tick
        webdriver.ActionChains(self.browser).key_down(Keys.SHIFT).click(box_of_music).key_up(Keys.SHIFT).perform()
        big = 600 // 3 + 2  # BIG.LNK's .ssh entries and DATA.LNK's two
        self.wait(lambda b: self.js("return document.getElementById('selected-count').textContent") ==
                  "%d selected" % (big + 3))
        self.browser.find_element(By.ID, "extract").click()
        self.wait(lambda b: self.js("return document.getElementById('extract-progress').dataset.done") is not None,
                  timeout=40)
        self.assertIn("done", self.js("return document.getElementById('extract-progress').textContent"))
        expected = self.extracted(["-i", "*.ssh", self.fixture("BIG.LNK"), self.fixture("DATA.LNK")], "selection")
        subprocess.run([*GRIMKIT, "extract", "-q", "-C", expected, self.fixture("LOOPS.SDT")], check=True)
        compare_trees(self, expected, self.out)

    def test_back_restores_a_view(self):
        self.open()
        self.click_row(self.shown_path("tex4.ssh"))
        self.shown("#f=%d" % self.files["tex4.ssh"])
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: any(n.startswith("image 0") for n in self.row_names()))
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_DOWN)
        first = "#f=%d&e=0" % self.files["tex4.ssh"]
        self.shown(first)
        self.click_row(self.shown_path("DATA.LNK"))
        self.shown("#f=%d" % self.files["DATA.LNK"])
        self.browser.back()
        self.shown(first)
        self.wait(lambda b: b.execute_script("return !!document.getElementById('picture')"))
        self.assertTrue(self.browser.current_url.endswith(first))
        self.browser.forward()
        self.shown("#f=%d" % self.files["DATA.LNK"])

    def test_hostile_names_stay_text(self):
        self.open("#f=%d&e=4" % self.files["NAMES.SDT"])
        self.shown("#f=%d&e=4" % self.files["NAMES.SDT"])
        names = self.row_names()
        for name in ("<script>a</", "\"q'<b>&amp;", "\u0001\u001b[31mred", "\u00ff\u00fe\u00c3(bad", "<svg onload=p=1>"):
            self.assertIn(name, names)
        self.assertEqual(self.js("return document.querySelector('#view h2').textContent"),
                         self.shown_path("NAMES.SDT") + ": <svg onload=p=1>")
        self.click_row(self.shown_path("NAMES.LNK"))
        self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_RIGHT)
        self.wait(lambda b: len(self.row_names()) > len(self.files))
        for k in range(len(self.row_names())):
            self.browser.find_element(By.ID, "tree").send_keys(Keys.ARROW_DOWN)
        for name in ("<script>x</script>", "a\"b", "ctl\u0001name", "\u00ff\u00fe.bin", "<svg onload=p=1>", "it's&amp;.txt"):
            self.assertIn(name, self.row_names())
        self.assertIsNone(self.js("return window.p === undefined ? null : window.p"))
        self.assertEqual(self.js("return document.querySelectorAll('script').length"), 1)
        self.assertEqual(self.js("return document.querySelectorAll('#tree svg, #tree img, #tree b, #view svg, #view b').length"), 0)
        self.browser.save_screenshot(os.path.join(SHOTS, "names.png"))

    def test_two_servers_keep_their_cookies(self):
        self.open()
        with serve_harness.Server(GRIMKIT, [self.fixture("tex4.ssh")]) as other:
            self.browser.get(other.url)
            self.wait(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
            self.assertEqual(self.row_names()[0], self.fixture("tex4.ssh"))
            # Both pages again without their tokens: each cookie still holds.
            self.browser.get("http://%s/" % self.server.host)
            self.wait(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
            self.assertEqual(len(self.row_names()), len(self.files))
            self.browser.get("http://%s/" % other.host)
            self.wait(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
            self.assertEqual(self.row_names()[0], self.fixture("tex4.ssh"))
            self.assertEqual(other.stop(), 0)

    def test_other_entry_hex_and_text(self):
        data = self.files["DATA.LNK"]
        listing = json.loads(self.server.get("/api/files/%d" % data)[2])["file"]["entries"]
        for name, mode in (("readme.txt", "text"), ("blob.bin", "hex")):
            with self.subTest(name):
                e = [k for k, entry in enumerate(listing) if entry["path"] == name][0]
                self.open("#f=%d&e=%d" % (data, e))
                self.shown("#f=%d&e=%d" % (data, e))
                visible = self.js("return document.querySelector('pre.%s').hidden" % mode)
                self.assertFalse(visible)
                hex_text = self.js("return document.querySelector('pre.hex').textContent")
                self.assertTrue(hex_text.startswith("00000000  "))
                if name == "readme.txt":
                    self.assertEqual(self.js("return document.querySelector('pre.text').textContent"),
                                     "Grimspire level notes\nline two & <three>\n")
                else:
                    self.assertIn("00 07 0e 15", hex_text)
                    self.browser.save_screenshot(os.path.join(SHOTS, "hex.png"))

    def test_archive_inside_an_archive_is_listed_with_a_note(self):
        folder = serve_harness.temporary_folder("grimkit-serve-nested-")
        try:
            subprocess.run([MAKER, folder, "1", "nested"], check=True)
            with serve_harness.Server(GRIMKIT, [os.path.join(folder, "NESTED.LNK")]) as nested:
                self.browser.get(nested.url + "#f=0&e=0")
                self.wait(lambda b: b.execute_script("return document.querySelector('p.note') !== null"))
                self.assertEqual(self.js("return document.querySelector('p.note').textContent"),
                                 "It holds an archive of 2 entries: an archive inside the archive: its entries are "
                                 "listed, not served; extract it and serve the extracted file to look at them.")
                self.browser.save_screenshot(os.path.join(SHOTS, "nested.png"))
                self.assertEqual(nested.stop(), 0)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
