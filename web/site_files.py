"""Writes the page's files that are made from the project's others when it is built.

    site_files.py words OUT.js TS...
        The window's words (its Qt Linguist translations, one .ts file a language) as
        a script that defines OrvalisWindowWords: for each language, a text of the
        window to its translation. The page takes the window's words from there, so
        that they are never written twice.
    site_files.py manifest OUT.webmanifest ICON.svg
        The web app manifest, with the program's icon in it as a data address, so
        that the page stays four files.
    site_files.py build OUT.js FILE...
        The build's name, a digest of the files that make the page, as a script that
        defines OrvalisBuild: the service worker keeps each build's files apart, and a
        new build is a new script, which the browser takes as a new service worker.
"""

import hashlib

import json
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree


def words(out, translations):
    languages = {}
    for path in translations:
        root = ElementTree.parse(path).getroot()
        language = root.get('language', '').split('_')[0]
        table = {}
        for message in root.iter('message'):
            source = message.findtext('source')
            translation = message.find('translation')
            # An English file leaves its texts untranslated: the source is the text.
            if (source is None or translation is None or not translation.text
                    or translation.get('type') in ('unfinished', 'obsolete', 'vanished')):
                continue
            table[source] = translation.text
        languages[language] = table
    with open(out, 'w', encoding='utf-8') as file:
        file.write('// Made from translations/*.ts when the page is built.\n')
        file.write('var OrvalisWindowWords = ')
        json.dump(languages, file, ensure_ascii=False, sort_keys=True, indent=1)
        file.write(';\n')


def manifest(out, icon):
    with open(icon, encoding='utf-8') as file:
        svg = file.read()
    fields = {
        'name': 'Orvalis',
        'short_name': 'Orvalis',
        'description': 'Random island maps',
        'start_url': 'index.html',
        'scope': './',
        'display': 'standalone',
        'background_color': '#f4f4f4',
        'theme_color': '#e0e0e0',
        'icons': [{
            'src': 'data:image/svg+xml,' + urllib.parse.quote(svg),
            'sizes': 'any',
            'type': 'image/svg+xml',
            'purpose': 'any',
        }],
    }
    with open(out, 'w', encoding='utf-8') as file:
        json.dump(fields, file, indent=1)
        file.write('\n')


def build(out, files):
    digest = hashlib.sha256()
    for path in files:
        with open(path, 'rb') as file:
            digest.update(hashlib.sha256(file.read()).digest())
    with open(out, 'w', encoding='utf-8') as file:
        file.write("var OrvalisBuild = '%s';\n" % digest.hexdigest()[:16])


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'words':
        words(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == 'manifest':
        manifest(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'build':
        build(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
