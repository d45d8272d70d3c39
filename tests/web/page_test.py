"""The browser page in a real browser: headless Chromium driven by Selenium.

The page's pictures and downloads are checked bit for bit against the files of
orvalis-cli, the native build; the page is served from the web build's folder by an
HTTP server on 127.0.0.1 that this test runs itself.

    page_test.py --site DIR --cli PATH [unittest arguments]
"""

import argparse
import base64
import contextlib
import functools
import http.server
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zipfile

import numpy
from PIL import Image

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SITE = None
CLI = None
TRANSLATIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'translations')
SIDE = 320
WHITE = (0xFF, 0xFF, 0xFF)
WINDOW_GREY = (0xE0, 0xE0, 0xE0)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder, keeping the path of every request in the server's `asked`."""

    # Browsers send addresses of up to 2 MB, where the standard server refuses a
    # request line beyond 64 KB; the tests of long addresses need the page to open.
    def handle_one_request(self):
        self.raw_requestline = self.rfile.readline(4 << 20)
        if not self.raw_requestline:
            self.close_connection = True
            return
        if self.parse_request():
            getattr(self, 'do_' + self.command)()
            self.wfile.flush()

    def do_GET(self):
        self.server.asked.add(urllib.parse.urlparse(self.path).path)
        super().do_GET()

    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', 0), functools.partial(QuietHandler, directory=folder))
    server.asked = set()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(downloads, language='en'):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    arguments = ['--headless', '--disable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--user-data-dir=' + tempfile.mkdtemp(prefix='orvalis-chromium-'),
                 '--window-size=480,560', '--lang=' + language]
    # Chromium's sandbox refuses to start as root; anyone else keeps it.
    if os.geteuid() == 0:
        arguments.append('--no-sandbox')
    for argument in arguments:
        options.add_argument(argument)
    options.add_experimental_option('prefs', {
        'intl.accept_languages': language,
        'download.default_directory': downloads,
        'download.prompt_for_download': False,
    })
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


@contextlib.contextmanager
def served_page(site, language='en'):
    """The folder served and a browser to open it in, both ended afterwards."""
    server = serve(site)
    driver = browser(tempfile.mkdtemp(prefix='orvalis-downloads-'), language)
    try:
        yield Page(driver, 'http://127.0.0.1:%d/' % server.server_address[1])
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()


def read_bitmap(path):
    """The pixels of a 24-bit bottom-up BMP, row by row from the top, as (r, g, b)."""
    with open(path, 'rb') as file:
        data = file.read()
    offset, = struct.unpack_from('<I', data, 10)
    width, height = struct.unpack_from('<ii', data, 18)
    assert (width, height) == (SIDE, SIDE) and data[28] == 24
    row_bytes = (width * 3 + 3) // 4 * 4
    pixels = []
    for y in range(height):
        row = offset + (height - 1 - y) * row_bytes
        for x in range(width):
            b, g, r = data[row + 3 * x:row + 3 * x + 3]
            pixels.append((r, g, b))
    return pixels


class Tool:
    """orvalis-cli's BMP files, made once each."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix='orvalis-cli-')
        self.made = set()

    def files(self, seed, k, *options):
        """The folder of the files of map k that the tool writes with the options."""
        folder = tempfile.mkdtemp(prefix='orvalis-cli-files-')
        subprocess.run([CLI, '--seed', str(seed), '--first', str(k), '--count', '1',
                        '--out', folder, '--quiet', *options], check=True)
        return folder

    def path(self, seed, k, kind):
        if (seed, k) not in self.made:
            subprocess.run([CLI, '--seed', str(seed), '--first', str(k), '--count', '1',
                            '--out', self.folder, '--quiet'], check=True)
            self.made.add((seed, k))
        return os.path.join(self.folder, 'island-%d-%04d-%s.bmp' % (seed, k, kind))

    def pixels(self, seed, k, kind):
        return read_bitmap(self.path(seed, k, kind))


READ_CANVAS = """
const canvas = document.getElementById(arguments[0]);
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < data.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
}
return btoa(text);
"""


LAST_DOWNLOAD = """
const done = arguments[arguments.length - 1];
const last = window.orvalisPage.watch.downloads.at(-1);
last.blob.arrayBuffer().then((buffer) => {
    const data = new Uint8Array(buffer);
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    done([last.name, btoa(text)]);
});
"""


class Page:
    def __init__(self, driver, base):
        self.driver = driver
        self.base = base

    def open(self, query=''):
        self.driver.get(self.base + 'index.html' + query)
        self.wait()

    def wait(self):
        """Until every click handed to the page so far has been handled."""
        failure = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'window.orvalisPage.idle().then(() => done(null), (e) => done(String(e)));')
        assert failure is None, failure

    def button(self, caption):
        for button in self.driver.find_elements(By.TAG_NAME, 'button'):
            if button.text == caption:
                return button
        raise AssertionError('no button ' + caption)

    def click(self, caption, times=1):
        for _ in range(times):
            self.button(caption).click()
        self.wait()

    def canvas(self, element_id):
        data = base64.b64decode(self.driver.execute_script(READ_CANVAS, element_id))
        assert all(a == 0xFF for a in data[3::4]), 'a pixel is not opaque'
        return list(zip(data[0::4], data[1::4], data[2::4]))

    def shown(self):
        return [self.driver.find_element(By.ID, view).is_displayed()
                for view in ('Picture1', 'Picture2')]

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def query(self):
        return urllib.parse.parse_qs(urllib.parse.urlparse(self.driver.current_url).query)

    def clock_seed(self):
        return int(self.query()['seed'][0])

    def last_download(self):
        """The name and bytes of the last file the page handed to the browser."""
        name, data = self.driver.execute_async_script(LAST_DOWNLOAD)
        return name, base64.b64decode(data)

    def enter(self, seed, k):
        """The seed and map number typed into their boxes, and Enter pressed."""
        for box, text in [('SeedBox', seed), ('MapBox', k)]:
            element = self.driver.find_element(By.ID, box)
            element.clear()
            element.send_keys(str(text))
        self.driver.find_element(By.ID, 'MapBox').send_keys(Keys.ENTER)
        self.wait()

    def history_length(self):
        return self.driver.execute_script('return history.length')

    def go(self, step):
        """Back (-1) or Forward (1), and until the page has shown that entry's map."""
        self.driver.execute_script('history.go(arguments[0])', step)
        # The page hears of the step only when the browser has made it, a little after
        # the call returns.
        deadline = time.monotonic() + 10
        before = self.driver.execute_script('return window.orvalisPage.watch.steps')
        while (self.driver.execute_script('return window.orvalisPage.watch.steps') == before
               and time.monotonic() < deadline):
            time.sleep(0.02)
        self.wait()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = serve(SITE)
        cls.base = 'http://127.0.0.1:%d/' % cls.server.server_address[1]
        cls.downloads = tempfile.mkdtemp(prefix='orvalis-downloads-')
        cls.driver = browser(cls.downloads)
        cls.tool = Tool()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.page = Page(self.driver, self.base)

    def assertSamePicture(self, shown, expected, what):
        if shown != expected:
            at = next(i for i, (a, b) in enumerate(zip(shown, expected)) if a != b)
            self.fail('%s: pixel (%d, %d) is %s, the tool has %s'
                      % (what, at % SIDE, at // SIDE, shown[at], expected[at]))

    def assertMapShown(self, seed, k):
        """Map k of the seed as the tool makes it, colour on show, mono behind it."""
        what = 'seed %d, map %d' % (seed, k)
        self.assertEqual(self.page.shown(), [True, False], what)
        self.assertSamePicture(self.page.canvas('Picture1'), self.tool.pixels(seed, k, 'color'),
                               what + ', colour')
        self.assertSamePicture(self.page.canvas('Picture2'), self.tool.pixels(seed, k, 'mono'),
                               what + ', mono')
        self.assertEqual(self.page.query(), {'seed': [str(seed)], 'map': [str(k)]})
        self.assertEqual(self.page.text('where'), what)

    def test_each_click_shows_the_tools_map_of_that_number(self):
        for seed, clicks in [(7, 4), (2026, 2), (4294967295, 1)]:
            self.page.open('?seed=%d' % seed)
            self.assertEqual(self.page.text('where'), 'seed %d' % seed)
            for k in range(1, clicks + 1):
                self.page.click('地図作成')
                self.assertMapShown(seed, k)

    def test_a_link_with_a_map_number_opens_that_map(self):
        for seed, k in [(7, 3), (99, 1), (123456, 12)]:
            self.page.open('?seed=%d&map=%d' % (seed, k))
            self.assertMapShown(seed, k)
            self.assertEqual(self.page.text('problem'), '')
            self.page.click('地図作成')
            self.assertMapShown(seed, k + 1)

    def test_the_seed_box_and_map_number_make_the_tools_map(self):
        self.page.open('?seed=5')
        self.assertEqual(self.driver.find_element(By.ID, 'SeedBox').get_attribute('value'), '5')
        self.page.enter(2026, 3)
        self.assertMapShown(2026, 3)
        self.assertEqual(self.driver.find_element(By.ID, 'MapBox').get_attribute('value'), '3')
        self.page.click('地図作成')
        self.assertMapShown(2026, 4)
        # An empty map number is map 1.
        self.page.enter(4294967295, '')
        self.assertMapShown(4294967295, 1)
        # A bad value is named, and the map on show stays.
        for seed, k, named in [('abc', 2, '"abc"'), ('12', '0', '"0"'), ('-1', 1, '"-1"')]:
            with self.subTest(seed=seed, k=k):
                self.page.enter(seed, k)
                self.assertIn(named, self.page.text('problem'))
                self.assertEqual(self.page.query(), {'seed': ['4294967295'], 'map': ['1']})
                self.assertSamePicture(self.page.canvas('Picture1'),
                                       self.tool.pixels(4294967295, 1, 'color'), 'kept')
        self.page.enter(8, 2)
        self.assertEqual(self.page.text('problem'), '')
        self.assertMapShown(8, 2)

    def test_back_and_forward_walk_the_maps_made(self):
        self.page.open('?seed=7')
        start = self.page.history_length()
        self.page.click('地図作成', times=3)
        self.page.enter(99, 2)
        self.assertEqual(self.page.history_length(), start + 4)
        for step, seed, k in [(-1, 7, 3), (-1, 7, 2), (-1, 7, 1), (1, 7, 2), (1, 7, 3), (1, 99, 2)]:
            with self.subTest(step=step, seed=seed, k=k):
                self.page.go(step)
                self.assertMapShown(seed, k)
        self.page.go(-2)
        self.assertMapShown(7, 2)
        # A new map from an earlier entry drops the entries after it, as in any page.
        self.page.click('地図作成')
        self.assertMapShown(7, 3)
        self.assertEqual(self.page.history_length(), start + 3)
        # Back to the address as it was opened: the seed and no map yet.
        self.page.go(-3)
        self.assertEqual(self.page.query(), {'seed': ['7']})
        self.assertEqual(self.page.shown(), [True, True])
        self.assertEqual(self.page.canvas('Picture2'), [WHITE] * (SIDE * SIDE))
        self.page.click('地図作成')
        self.assertMapShown(7, 1)

    def test_copy_link_puts_the_address_on_the_clipboard(self):
        self.page.open('?seed=12&map=2')
        self.driver.execute_cdp_cmd('Browser.grantPermissions', {
            'origin': self.base.rstrip('/'),
            'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        self.driver.find_element(By.ID, 'CopyLink').click()
        copied = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'navigator.clipboard.readText().then(done, (e) => done("failed: " + e));')
        self.assertEqual(copied, self.driver.current_url)
        self.assertEqual(self.page.text('copied'), 'Link copied')

    def test_a_far_map_shows_how_far_it_has_come_and_gives_way_to_a_new_seed(self):
        self.driver.get(self.base + 'index.html?seed=3&map=1000000')
        passed = []
        deadline = time.monotonic() + 20
        while len(passed) < 3 and time.monotonic() < deadline:
            text = self.page.text('where')
            if text.startswith('seed 3, map 1000000: making the maps before it, '):
                count = int(text.split(', ')[-1].split(' of ')[0])
                if not passed or count > passed[-1]:
                    passed.append(count)
            time.sleep(0.05)
        self.assertEqual(len(passed), 3, 'the count of maps passed over did not rise')
        self.assertTrue(self.page.text('where').endswith(' of 999999'))
        self.page.enter(4, 2)
        self.assertMapShown(4, 2)

    def test_a_value_of_any_length_in_the_address_is_named_and_the_page_goes_on(self):
        nines = '9' * 1300000
        self.page.open('?seed=7&map=' + nines)
        self.assertIn('"' + '9' * 40 + '…"', self.page.text('problem'))
        self.assertEqual(self.page.query(), {'seed': ['7']})
        self.page.click('地図作成')
        self.assertMapShown(7, 1)
        self.page.open('?seed=' + nines + '&map=2')
        seed = self.page.clock_seed()
        self.assertIn("clock's seed, %d" % seed, self.page.text('problem'))
        self.assertMapShown(seed, 2)

    def test_at_pixel_ratio_two_each_map_pixel_is_a_two_by_two_block(self):
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 480, 'height': 560, 'deviceScaleFactor': 2, 'mobile': False})
        try:
            self.page.open('?seed=21&map=2')
            view = self.driver.execute_script(
                "const r = document.getElementById('Picture1').getBoundingClientRect();"
                'return [r.left, r.top, r.width, r.height];')
            self.assertEqual(view[2:], [SIDE, SIDE])
            shot = self.driver.execute_cdp_cmd('Page.captureScreenshot', {
                'format': 'png',
                'clip': {'x': view[0], 'y': view[1], 'width': SIDE, 'height': SIDE, 'scale': 1}})
            image = Image.open(io.BytesIO(base64.b64decode(shot['data']))).convert('RGB')
        finally:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        self.assertEqual(image.size, (2 * SIDE, 2 * SIDE))
        shown = image.load()
        expected = self.tool.pixels(21, 2, 'color')
        for y in range(SIDE):
            for x in range(SIDE):
                block = {shown[2 * x + dx, 2 * y + dy] for dx in (0, 1) for dy in (0, 1)}
                if block != {expected[y * SIDE + x]}:
                    self.fail('map pixel (%d, %d) is %s on the screen, the tool has %s'
                              % (x, y, block, expected[y * SIDE + x]))

    def test_narrow_and_short_screens_show_the_window_without_sideways_scrolling(self):
        # 320 CSS pixels is a 1280-pixel window at 400 %, 640 x 360 a 1280 x 720 one
        # at 200 %, where the buttons are to be in view.
        for width, height, ratio, buttons_in_view in [
                (320, 256, 4, False), (640, 360, 2, True), (320, 640, 2, True),
                (400, 700, 3, True), (853, 480, 1.5, True)]:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': False})
                try:
                    self.page.open('?seed=6&map=1')
                    sizes = self.driver.execute_script(
                        'const page = document.documentElement;'
                        "const view = document.getElementById('Picture1').getBoundingClientRect();"
                        "const button = document.getElementById('Command3').getBoundingClientRect();"
                        'return [page.scrollWidth, page.clientWidth, view.width * devicePixelRatio,'
                        '        button.right, button.bottom, innerHeight];')
                finally:
                    self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
                scroll_width, client_width, view_pixels, right, bottom, inner_height = sizes
                self.assertEqual(scroll_width, client_width)
                # A whole number of screen pixels for each map pixel. At a ratio such as
                # 1.5 the view's size in CSS pixels has no exact layout value, and the
                # browser snaps it to the screen's pixels.
                self.assertAlmostEqual(view_pixels, round(view_pixels), delta=0.05)
                self.assertEqual(round(view_pixels) % SIDE, 0, view_pixels)
                self.assertLessEqual(right, client_width)
                if buttons_in_view:
                    self.assertLessEqual(bottom, inner_height)

    def test_the_view_buttons_switch_pictures_without_changing_them(self):
        self.page.open('?seed=5')
        blank = [WHITE] * (SIDE * SIDE)
        self.assertEqual(self.page.shown(), [True, True])
        self.assertEqual(self.page.canvas('Picture2'), blank)
        self.page.click('白黒')
        self.assertEqual(self.page.shown(), [False, True])
        self.page.click('カラー')
        self.assertEqual(self.page.shown(), [True, False])
        self.assertEqual(self.page.canvas('Picture1'), blank)

        self.page.click('白黒')
        self.page.click('地図作成')
        self.assertMapShown(5, 1)
        colour = self.page.canvas('Picture1')
        for caption, shown in [('白黒', [False, True]), ('白黒', [False, True]),
                               ('カラー', [True, False]), ('カラー', [True, False])]:
            self.page.click(caption)
            self.assertEqual(self.page.shown(), shown, caption)
        self.assertEqual(self.page.canvas('Picture1'), colour)
        self.assertMapShown(5, 1)

    def download(self, name):
        """The bytes of a finished download, removed from the folder."""
        path = os.path.join(self.downloads, name)
        # The browser writes a download under a temporary name and renames it when done.
        deadline = time.monotonic() + 20
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(path), 'no download named ' + name + ' among '
                        + str(os.listdir(self.downloads)))
        with open(path, 'rb') as file:
            data = file.read()
        os.remove(path)
        return data

    def test_save_downloads_the_picture_on_show_as_the_tools_bitmap(self):
        seed = 31
        self.page.open('?seed=%d' % seed)
        # Both views shown: the window writes Picture1 and then Picture2 to the same
        # file, which ends up holding the blank monochrome view.
        self.page.click('保存')
        blank = self.download('island-%d-0000-mono.bmp' % seed)
        self.assertEqual(len(blank), 54 + SIDE * SIDE * 3)
        self.assertEqual(set(blank[54:]), {0xFF})

        self.page.click('地図作成', times=2)
        for view, kind in [('カラー', 'color'), ('白黒', 'mono')]:
            self.page.click(view)
            self.page.click('保存')
            with open(self.tool.path(seed, 2, kind), 'rb') as file:
                self.assertEqual(self.download('island-%d-0002-%s.bmp' % (seed, kind)), file.read(),
                                 kind)

    def assertSameFile(self, name, data, expected_path):
        """A download against the tool's file: the same bytes, or for a PNG the same
        pixels (the page's PNG files are stored without compression)."""
        with open(expected_path, 'rb') as file:
            expected = file.read()
        if not name.endswith('.png'):
            self.assertEqual(data, expected, name)
            return
        shown = Image.open(io.BytesIO(data))
        made = Image.open(io.BytesIO(expected))
        if made.mode == 'P' or name.endswith(('-color.png', '-mono.png')):
            shown, made = shown.convert('RGB'), made.convert('RGB')
        self.assertEqual((shown.mode, shown.size), (made.mode, made.size), name)
        self.assertTrue(numpy.array_equal(numpy.asarray(shown), numpy.asarray(made)), name)

    def test_each_download_is_the_tools_file_and_download_all_holds_them(self):
        seed, k = 19, 2
        stem = 'island-%d-%04d' % (seed, k)
        buttons = lambda: self.driver.find_elements(By.CSS_SELECTOR, '#DownloadList button')
        self.page.open('?seed=%d' % seed)
        self.assertTrue(buttons() and all(not b.is_enabled() for b in buttons()), 'no map yet')
        names = [b.text for b in buttons()]
        self.assertEqual(sorted(names), sorted([
            'color.bmp', 'mono.bmp', 'color.png', 'mono.png', 'height.png', 'height.r16',
            'land.png', 'rivers.png', 'splat.png', 'splat2.png', 'normal.png']))

        def set_size(text):
            box = self.driver.find_element(By.ID, 'SizeBox')
            box.clear()
            box.send_keys(text)

        for size in [320, 457]:
            with self.subTest(size=size):
                png = self.tool.files(seed, k, '--format', 'png', '--heights', 'png16', '--size',
                                      str(size), '--masks', '--splat', '--normals')
                raw = self.tool.files(seed, k, '--heights', 'r16', '--size', str(size))
                # Opened afresh each time: Chromium holds back a page's downloads after
                # the first few in a row, so the files' bytes are read as the page hands
                # them to the browser, and the archive is the one download that is made.
                self.page.open('?seed=%d&map=%d' % (seed, k))
                set_size(str(size))
                made = {}
                for number, ending in enumerate(names):
                    buttons()[number].click()
                    self.page.wait()
                    name = '%s-%s' % (stem, ending)
                    self.assertEqual(self.page.last_download()[0], name)
                    made[name] = self.page.last_download()[1]
                    folder = raw if ending.endswith(('.bmp', '.r16')) else png
                    self.assertSameFile(name, made[name], os.path.join(folder, name))
                self.page.open('?seed=%d&map=%d' % (seed, k))
                set_size(str(size))
                self.driver.find_element(By.ID, 'DownloadAll').click()
                self.page.wait()
                with zipfile.ZipFile(io.BytesIO(self.download(stem + '.zip'))) as archive:
                    self.assertIsNone(archive.testzip())
                    self.assertEqual(archive.namelist(), list(made))
                    for name, data in made.items():
                        self.assertEqual(archive.read(name), data, name)
        for size_text in ['1', '8194', 'abc', '']:
            with self.subTest(size=size_text):
                set_size(size_text)
                buttons()[4].click()
                self.page.wait()
                self.assertIn('"%s" is not a whole number from 2 to 8193' % size_text,
                              self.page.text('problem'))
                self.assertEqual(self.page.last_download()[0], stem + '.zip')

    def test_a_bad_address_says_so_and_the_page_goes_on(self):
        for seed_text in ['abc', '-1', '4294967296', '', ' 7', '0x10', '1e3', '７', '7\x00']:
            with self.subTest(seed=seed_text):
                self.page.open('?seed=' + urllib.parse.quote(seed_text))
                # The text as the page holds it: what a browser shows drops a NUL.
                message = self.driver.execute_script(
                    "return document.getElementById('problem').textContent")
                self.assertIn('"%s"' % seed_text, message)
                seed = self.page.clock_seed()
                self.assertIn("clock's seed, %d" % seed, message)
                self.assertEqual(self.page.text('where'), 'seed %d' % seed)
        self.page.click('地図作成')
        self.assertMapShown(seed, 1)

        for map_text in ['0', 'x', '1000001', '-2']:
            with self.subTest(map=map_text):
                self.page.open('?seed=8&map=' + map_text)
                self.assertIn('"%s"' % map_text, self.page.text('problem'))
                self.assertEqual(self.page.query(), {'seed': ['8']})
                self.assertEqual(self.page.shown(), [True, True])
        self.page.click('地図作成')
        self.assertMapShown(8, 1)

    def test_without_a_seed_the_clock_gives_one_and_the_address_names_it(self):
        self.page.open()
        seed = self.page.clock_seed()
        self.assertEqual(self.page.text('problem'), '')
        self.page.click('地図作成', times=2)
        self.assertMapShown(seed, 2)

    def test_the_keyboard_works_the_buttons_in_the_windows_tab_order(self):
        self.page.open('?seed=3')
        self.driver.execute_script("document.getElementById('Picture1').focus()")
        order = ['Picture1']
        for _ in range(6):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            order.append(self.driver.switch_to.active_element.get_attribute('id'))
        self.assertEqual(order, ['Picture1', 'Command1', 'Command2', 'Command3', 'Command4',
                                 'Command5', 'Picture2'])
        self.page.button('地図作成').send_keys(Keys.ENTER)
        self.page.wait()
        self.assertMapShown(3, 1)
        self.page.button('白黒').send_keys(Keys.SPACE)
        self.page.wait()
        self.assertEqual(self.page.shown(), [False, True])

    def test_the_strip_shows_the_first_tick_at_once_and_ends_blank(self):
        self.page.open('?seed=11')
        self.page.click('地図作成')
        shown = self.driver.execute_script('return window.orvalisPage.watch.stripShown')
        # The first tick of a run is ScatterBumps' at column 1; the last showing is
        # the strip after the colour map's ticks, all in the window's grey.
        bump_tick = 0xFF8080FF
        grey = 0xFFE0E0E0
        self.assertEqual(shown[0], [grey, bump_tick] + [grey] * (SIDE - 2))
        self.assertEqual(shown[-1], [grey] * SIDE)
        self.assertEqual(self.page.canvas('ProgressStrip'), [WINDOW_GREY] * (SIDE * 16))

    def test_the_page_asks_for_its_four_files_and_nothing_else(self):
        self.page.open('?seed=2&map=1')
        self.page.click('白黒')
        self.page.click('保存')
        self.download('island-2-0001-mono.bmp')
        # Every request any test's pages made, the worker's included.
        self.assertEqual(self.server.asked, {'/index.html', '/orvalis.js', '/orvalis.wasm',
                                             '/orvalis.webmanifest'})
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((entry) => entry.name)")
        self.assertTrue(all(url.startswith(self.base) for url in resources), resources)

    def test_opened_as_a_file_it_says_how_to_serve_it(self):
        self.driver.get('file://' + os.path.abspath(SITE) + '/index.html?seed=1')
        self.assertIn('scripts/web.sh --serve', self.page.text('problem'))

    def test_close_hides_the_views_and_closes_a_tab_a_script_opened(self):
        self.page.open('?seed=4')
        self.page.click('地図作成')
        self.page.click('閉じる')
        self.assertEqual(self.page.shown(), [False, False])
        self.page.click('カラー')
        self.assertMapShown(4, 1)

        first = self.driver.current_window_handle
        self.driver.execute_script('window.open(arguments[0])', self.base + 'index.html?seed=4')
        opened = [h for h in self.driver.window_handles if h != first][0]
        self.driver.switch_to.window(opened)
        self.page.wait()
        self.page.button('閉じる').click()
        deadline = time.monotonic() + 10
        while opened in self.driver.window_handles and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertNotIn(opened, self.driver.window_handles)
        self.driver.switch_to.window(first)


def window_words(language):
    """The window's words in a language, from its translations: source to translation."""
    path = os.path.join(TRANSLATIONS, 'orvalis_%s.ts' % language)
    words = {}
    for message in ElementTree.parse(path).getroot().iter('message'):
        translation = message.find('translation')
        if translation is not None and translation.text and translation.get('type') is None:
            words[message.findtext('source')] = translation.text
    return words


class LanguageTest(unittest.TestCase):
    """The tooltips and the page's words follow the reader's language, the window's
    words taken from its translations; the captions stay the window's."""

    def test_tooltips_and_labels_in_the_readers_language(self):
        make = 'Make a new island map (%1)'
        for language, words, seed_label in [
                ('en-GB', 'en', 'Seed'), ('ja', 'ja', 'シード'), ('de-DE', 'de', 'Seed'),
                ('fr', 'fr', 'Graine'), ('pt-BR', 'en', 'Seed')]:
            with self.subTest(language=language), served_page(SITE, language) as page:
                window = window_words(words)
                where = window.get('seed %1, map %2', 'seed %1, map %2').replace(
                    '%1', '9').replace('%2', '1')
                page.open('?seed=9')
                page.click('地図作成')
                self.assertEqual(page.button('地図作成').get_attribute('title'),
                                 window.get(make, make).replace(' (%1)', ''))
                self.assertEqual(page.text('where'), where)
                self.assertEqual(
                    page.driver.find_element(By.ID, 'Picture1').get_attribute('title'), where)
                self.assertEqual(page.text('SeedLabel'), seed_label)


class OfflineTest(unittest.TestCase):
    def test_after_one_visit_the_page_reloads_and_makes_maps_offline(self):
        server = serve(SITE)
        base = 'http://127.0.0.1:%d/' % server.server_address[1]
        driver = browser(tempfile.mkdtemp(prefix='orvalis-downloads-'))
        try:
            page = Page(driver, base)
            page.open('?seed=17&map=1')
            failure = driver.execute_async_script(
                'const done = arguments[arguments.length - 1];'
                'navigator.serviceWorker.ready.then(() => done(null), (e) => done(String(e)));')
            self.assertIsNone(failure)
            server.shutdown()
            server.server_close()
            driver.set_network_conditions(offline=True, latency=0, download_throughput=0,
                                          upload_throughput=0)
            driver.refresh()
            page.wait()
            self.assertEqual(page.text('problem'), '')
            page.click('地図作成')
            tool = Tool()
            self.assertEqual(page.canvas('Picture1'), tool.pixels(17, 2, 'color'))
            self.assertEqual(page.query(), {'seed': ['17'], 'map': ['2']})
        finally:
            driver.quit()
            server.server_close()


class TrapTest(unittest.TestCase):
    """A trap in the core (here made to happen in the make-map run of map 2 of seed 13,
    by a page whose script wraps the core's call) is told, and the page works on."""

    def test_a_trap_is_told_and_a_new_worker_takes_over(self):
        site = tempfile.mkdtemp(prefix='orvalis-trap-site-')
        for name in os.listdir(SITE):
            shutil.copy(os.path.join(SITE, name), site)
        with open(os.path.join(site, 'orvalis.js'), encoding='utf-8') as file:
            script = file.read()
        page_starts = script.index('// The page: the window')
        trap = """
const realCreateOrvalis = createOrvalis;
createOrvalis = (options) => realCreateOrvalis(options).then((core) => {
    const make = core._orvalis_make_map;
    // The glue's first call puts the core's own function in its place: put this back.
    const wrapped = (seed, k) => {
        if (seed === 13 && k === 2) {
            throw new WebAssembly.RuntimeError('memory access out of bounds');
        }
        const made = make(seed, k);
        core._orvalis_make_map = wrapped;
        return made;
    };
    core._orvalis_make_map = wrapped;
    return core;
});
"""
        with open(os.path.join(site, 'orvalis.js'), 'w', encoding='utf-8') as file:
            file.write(script[:page_starts] + trap + script[page_starts:])
        tool = Tool()
        with served_page(site) as page:
            page.open('?seed=13&map=1')
            page.click('地図作成')
            self.assertIn('memory access out of bounds', page.text('problem'))
            self.assertEqual(page.driver.execute_script(
                'return window.orvalisPage.watch.workersStarted'), 2)
            self.assertEqual(page.query(), {'seed': ['13'], 'map': ['1']})
            self.assertEqual(page.canvas('Picture1'), tool.pixels(13, 1, 'color'))
            page.enter(14, 2)
            self.assertEqual(page.canvas('Picture1'), tool.pixels(14, 2, 'color'))
            page.click('地図作成')
            self.assertEqual(page.canvas('Picture1'), tool.pixels(14, 3, 'color'))


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--cli', required=True)
    known, rest = parser.parse_known_args()
    SITE = known.site
    CLI = known.cli
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
