<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DesktopEntry</name>
    <message>
        <source>Orvalis</source>
        <translation>Orvalis</translation>
    </message>
    <message>
        <source>Island Map Maker</source>
        <translation>Inselkarten-Generator</translation>
    </message>
    <message>
        <source>Make random island maps and save them as bitmaps</source>
        <translation>Zufällige Inselkarten erstellen und als Bitmaps speichern</translation>
    </message>
</context>
<context>
    <name>orvalis::EnlargedView</name>
    <message>
        <source>Orvalis: enlarged view, %1 ×</source>
        <translation>Orvalis: vergrößerte Ansicht, %1 ×</translation>
    </message>
</context>
<context>
    <name>orvalis::ExportDialog</name>
    <message>
        <source>GeoTIFF, exact 32-bit floats</source>
        <translation>GeoTIFF, exakte 32-Bit-Gleitkommazahlen</translation>
    </message>
    <message>
        <source>GeoPackage of the land, rivers and peaks</source>
        <translation>GeoPackage von Land, Flüssen und Gipfeln</translation>
    </message>
    <message>
        <source>none: the map&apos;s own plane, in cells</source>
        <translation>keins: die eigene Ebene der Karte, in Zellen</translation>
    </message>
    <message>
        <source>Coordinate reference system:</source>
        <translation>Koordinatenreferenzsystem:</translation>
    </message>
    <message>
        <source>North-west corner (x,y):</source>
        <translation>Nordwestecke (x,y):</translation>
    </message>
    <message>
        <source>Cell size:</source>
        <translation>Zellengröße:</translation>
    </message>
    <message>
        <source>Coordinate reference system</source>
        <translation>Koordinatenreferenzsystem</translation>
    </message>
    <message>
        <source>North-west corner</source>
        <translation>Nordwestecke</translation>
    </message>
    <message>
        <source>Cell size</source>
        <translation>Zellengröße</translation>
    </message>
    <message>
        <source>Export for a game engine</source>
        <translation>Für eine Spiel-Engine exportieren</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>BMP</source>
        <translation>BMP</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source> ×</source>
        <translation> ×</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>16-bit PNG</source>
        <translation>16-Bit-PNG</translation>
    </message>
    <message>
        <source>R16, raw 16-bit</source>
        <translation>R16, 16 Bit roh</translation>
    </message>
    <message>
        <source>PFM, exact 32-bit floats</source>
        <translation>PFM, exakte 32-Bit-Gleitkommazahlen</translation>
    </message>
    <message>
        <source>OpenEXR, exact 32-bit floats</source>
        <translation>OpenEXR, exakte 32-Bit-Gleitkommazahlen</translation>
    </message>
    <message>
        <source> pixels</source>
        <translation> Pixel</translation>
    </message>
    <message>
        <source>Land and river masks</source>
        <translation>Masken für Land und Flüsse</translation>
    </message>
    <message>
        <source>JSON sidecar with the heights, peaks and file names</source>
        <translation>JSON-Begleitdatei mit Höhen, Gipfeln und Dateinamen</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Pictures:</source>
        <translation>Bilder:</translation>
    </message>
    <message>
        <source>Enlarged:</source>
        <translation>Vergrößert:</translation>
    </message>
    <message>
        <source>Sea of the black and white map:</source>
        <translation>Meer der Schwarzweißkarte:</translation>
    </message>
    <message>
        <source>Heightmap:</source>
        <translation>Höhenkarte:</translation>
    </message>
    <message>
        <source>Heightmap and mask size:</source>
        <translation>Größe von Höhenkarte und Masken:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Folder for the files</source>
        <translation>Ordner für die Dateien</translation>
    </message>
    <message>
        <source>SVG, drawn as vectors</source>
        <translation>SVG, als Vektoren gezeichnet</translation>
    </message>
    <message>
        <source>GeoJSON of the land, rivers and peaks</source>
        <translation>GeoJSON von Land, Flüssen und Gipfeln</translation>
    </message>
    <message>
        <source>with the contours of the colour bands</source>
        <translation>mit den Höhenlinien der Farbstufen</translation>
    </message>
</context>
<context>
    <name>orvalis::Form1</name>
    <message>
        <source>Make a new island map (%1)</source>
        <translation>Neue Inselkarte erstellen (%1)</translation>
    </message>
    <message>
        <source>Show the colour map (%1)</source>
        <translation>Farbkarte zeigen (%1)</translation>
    </message>
    <message>
        <source>Show the black and white map (%1)</source>
        <translation>Schwarzweißkarte zeigen (%1)</translation>
    </message>
    <message>
        <source>Save the map on show as a BMP picture (%1)</source>
        <translation>Angezeigte Karte als BMP-Bild speichern (%1)</translation>
    </message>
    <message>
        <source>Close the window (%1)</source>
        <translation>Fenster schließen (%1)</translation>
    </message>
    <message>
        <source>seed %1, map %2</source>
        <translation>Seed %1, Karte %2</translation>
    </message>
    <message>
        <source>map %1</source>
        <translation>Karte %1</translation>
    </message>
    <message>
        <source>Save picture as…</source>
        <translation>Bild speichern unter…</translation>
    </message>
    <message>
        <source>Export for a game engine…</source>
        <translation>Für eine Spiel-Engine exportieren…</translation>
    </message>
    <message>
        <source>Copy seed and map</source>
        <translation>Seed und Karte kopieren</translation>
    </message>
    <message>
        <source>Copy command line</source>
        <translation>Befehlszeile kopieren</translation>
    </message>
    <message>
        <source>Save picture as</source>
        <translation>Bild speichern unter</translation>
    </message>
    <message>
        <source>BMP picture (*.bmp)</source>
        <translation>BMP-Bild (*.bmp)</translation>
    </message>
    <message>
        <source>PNG picture (*.png)</source>
        <translation>PNG-Bild (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>SVG-Zeichnung (*.svg)</translation>
    </message>
    <message>
        <source>Enlarged view</source>
        <translation>Vergrößerte Ansicht</translation>
    </message>
    <message numerus="yes">
        <source>%n files written to %1</source>
        <translation>
            <numerusform>%n Datei nach %1 geschrieben</numerusform>
            <numerusform>%n Dateien nach %1 geschrieben</numerusform>
        </translation>
    </message>
</context>
</TS>
