"""The make-map run in Chromium: the page served on 127.0.0.1 and opened in headless
Chromium, "地図作成" clicked again and again.

Prints two figures a map, each the mean over the clicks after a warm-up: the run
itself, timed in the page's worker around the core's make-map call (ticks sent to
the strip included), and a click's whole way until the new picture is on show
(the message to the worker, the run, both pictures back and onto the canvases).
Means, as the page's clock is coarse (Chromium rounds it for pages that are not
cross-origin isolated): each run's time is rounded alike, the clicks are timed as
one stretch.

    page_bench.py --site DIR [--maps N]
"""

import argparse
import os
import statistics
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--maps', type=int, default=600)
    arguments = parser.parse_args()
    warmup = 64
    with served_page(arguments.site) as page:
        page.driver.set_script_timeout(600)
        page.open('?seed=1')
        measured = page.driver.execute_async_script(CLICKS, warmup, arguments.maps)
        print('Chromium %s, %d maps after %d: make-map run %.2f ms a map, '
              'click to picture on show %.2f ms a map'
              % (page.driver.capabilities.get('browserVersion'), arguments.maps, warmup,
                 statistics.mean(measured['runs']), measured['clicks'] / arguments.maps))

if __name__ == '__main__':
    main()
