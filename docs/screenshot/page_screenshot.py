"""Makes docs/browser.png: the page with map 1 of seed 7, in headless Chromium.

    page_screenshot.py --site DIR OUT.png

scripts/web.sh builds DIR (build/web); the packages are those of
`scripts/setup.sh test`.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'tests', 'web'))
from page_test import served_page  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('out')
    arguments = parser.parse_args()
    with served_page(arguments.site) as page:
        page.driver.set_window_size(420, 720)
        page.open('?seed=7&map=1')
        # The picture and the line under it, with the page's margin round them.
        page.driver.execute_script("document.body.style.display = 'inline-block'")
        with open(arguments.out, 'wb') as file:
            file.write(page.driver.find_element('tag name', 'body').screenshot_as_png)

if __name__ == '__main__':
    main()
