"""Makes docs/browser.png: the page with map 1 of seed 7, in headless Chromium.

    page_screenshot.py --site DIR OUT.png

scripts/web.sh builds DIR (build/web); the packages are those of
`scripts/setup.sh test`.
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'tests', 'web'))
from page_test import Page, browser, serve  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('out')
    arguments = parser.parse_args()
    server = serve(arguments.site)
    driver = browser(tempfile.mkdtemp())
    try:
        driver.set_window_size(420, 720)
        page = Page(driver, 'http://127.0.0.1:%d/' % server.server_address[1])
        page.open('?seed=7&map=1')
        # The picture and the line under it, with the page's margin round them.
        driver.execute_script("document.body.style.display = 'inline-block'")
        with open(arguments.out, 'wb') as file:
            file.write(driver.find_element('tag name', 'body').screenshot_as_png)
    finally:
        driver.quit()
        server.shutdown()
        server.server_close()


if __name__ == '__main__':
    main()
