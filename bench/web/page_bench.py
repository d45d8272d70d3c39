"""The make-map run in Chromium: the page served on 127.0.0.1 and opened in headless
Chromium, "地図作成" clicked again and again.

Prints two figures a map, each the mean over the clicks after a warm-up: the run
itself, timed in the page's worker around the core's make-map call (ticks sent to
the strip included), and a click's whole way until the new picture is on show
(the message to the worker, the run, both pictures back and onto the canvases).
Means, as the page's clock is coarse (Chromium rounds it for pages that are not
cross-origin isolated): each run's time is rounded alike, the clicks are timed as
one stretch.

Then, over --loads openings of `?seed=1&map=1`, when the first map is on show after the
page began to load: the time of the first 320 x 320 picture put on the colour view,
which any version of the page does, so that two versions can be held side by side.
And with --downloads, the time from a click of a download of the heightmap at size
1025 (16-bit PNG and R16) until the file is handed to the browser.

With --native, the native SSE2 build's BM_MakeMap_Baseline from that orvalis_bench,
before and after the clicks, pinned to the last processor this script may run on
(run the script under taskset), and the page's run against it. With --pin-worker,
the page's worker thread is held to that processor too, so that the runs do not
share a processor with other work.

    page_bench.py --site DIR [--maps N] [--loads N] [--downloads N] [--native BENCH]
                  [--pin-worker]
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'tests', 'web'))
from page_test import served_page  # noqa: E402

CLICKS = """
const [warmup, count, done] = arguments;
const button = document.getElementById('Command1');
const page = window.orvalisPage;
const clicks = async (n) => {
    for (let i = 0; i < n; i += 1) {
        button.click();
        await page.idle();
    }
};
(async () => {
    await clicks(warmup);
    const begun = performance.now();
    await clicks(count);
    done({ clicks: performance.now() - begun, runs: page.watch.runMs.slice(-count) });
})();
"""


# Notes when the page first puts a whole picture on the colour view, in the page's
# clock, which starts as the page begins to load.
FIRST_PICTURE = """
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    if (window.firstPictureAt === undefined && this.canvas.id === 'Picture1' && image.width === 320) {
        window.firstPictureAt = performance.now();
    }
    return put.call(this, image, ...rest);
};
"""

DOWNLOADS = """
const [ending, count, done] = arguments;
const page = window.orvalisPage;
const button = [...document.querySelectorAll('#DownloadList button')]
    .find((b) => b.textContent === ending);
(async () => {
    const times = [];
    for (let i = 0; i < count; i += 1) {
        const begun = performance.now();
        button.click();
        await page.idle();
        times.push(performance.now() - begun);
    }
    done(times);
})();
"""


def first_maps(page, loads):
    page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': FIRST_PICTURE})
    times = []
    for _ in range(loads):
        page.open('?seed=1&map=1')
        times.append(page.driver.execute_script('return window.firstPictureAt'))
    return times


def downloads(page, count):
    page.open('?seed=1&map=1')
    box = page.driver.find_element('id', 'SizeBox')
    box.clear()
    box.send_keys('1025')
    return {ending: page.driver.execute_async_script(DOWNLOADS, ending, count)
            for ending in ['height.png', 'height.r16']}


def pin_worker():
    """Holds the browser's worker threads that may run here to the last processor."""
    processor = max(os.sched_getaffinity(0))
    pinned = 0
    for task in glob.glob('/proc/[0-9]*/task/[0-9]*'):
        try:
            with open(task + '/comm') as comm:
                if not comm.read().startswith('DedicatedWorker'):
                    continue
            thread = int(task.rsplit('/', 1)[1])
            if os.sched_getaffinity(thread) <= os.sched_getaffinity(0):
                os.sched_setaffinity(thread, {processor})
                pinned += 1
        except OSError:
            pass
    return pinned


def native_make_map(bench):
    """BM_MakeMap_Baseline's median of 5, in ms, pinned to one processor."""
    processor = max(os.sched_getaffinity(0))
    result = subprocess.run(
        [bench, '--benchmark_filter=^BM_MakeMap_Baseline$', '--benchmark_repetitions=5',
         '--benchmark_report_aggregates_only=true', '--benchmark_format=json'],
        check=True, capture_output=True, text=True,
        preexec_fn=lambda: os.sched_setaffinity(0, {processor}))
    median = next(b for b in json.loads(result.stdout)['benchmarks']
                  if b.get('aggregate_name') == 'median')
    scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0}[median['time_unit']]
    return median['real_time'] * scale


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--maps', type=int, default=600)
    parser.add_argument('--loads', type=int, default=20)
    parser.add_argument('--downloads', type=int, default=0)
    parser.add_argument('--native')
    parser.add_argument('--pin-worker', action='store_true')
    arguments = parser.parse_args()
    warmup = 64
    with served_page(arguments.site) as page:
        page.driver.set_script_timeout(600)
        page.open('?seed=1')
        if arguments.pin_worker and pin_worker() == 0:
            sys.exit('page_bench.py: no worker thread of the browser found to pin')
        native = [native_make_map(arguments.native)] if arguments.native else []
        measured = page.driver.execute_async_script(CLICKS, warmup, arguments.maps)
        run = statistics.mean(measured['runs'])
        print('Chromium %s, %d maps after %d: make-map run %.2f ms a map, '
              'click to picture on show %.2f ms a map'
              % (page.driver.capabilities.get('browserVersion'), arguments.maps, warmup,
                 run, measured['clicks'] / arguments.maps))
        if arguments.native:
            native.append(native_make_map(arguments.native))
            print('native SSE2 BM_MakeMap_Baseline %.3f and %.3f ms before and after: '
                  'the run in the page %.2f times their mean'
                  % (native[0], native[1], run / statistics.mean(native)))
        if arguments.loads > 0:
            times = first_maps(page, arguments.loads)
            print('first map on show %.1f ms after the page began to load (median of %d; '
                  'from %.1f to %.1f)' % (statistics.median(times), len(times), min(times),
                                          max(times)))
        if arguments.downloads > 0:
            for ending, times in downloads(page, arguments.downloads).items():
                print('%s at size 1025, click to file handed to the browser: %.1f ms '
                      '(median of %d; from %.1f to %.1f)'
                      % (ending, statistics.median(times), len(times), min(times), max(times)))

if __name__ == '__main__':
    main()
