<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DesktopEntry</name>
    <message>
        <source>Orvalis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Island Map Maker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make random island maps and save them as bitmaps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalis::EnlargedView</name>
    <message>
        <source>Orvalis: enlarged view, %1 ×</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalis::ExportDialog</name>
    <message>
        <source>GeoTIFF, exact 32-bit floats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GeoPackage of the land, rivers and peaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none: the map&apos;s own plane, in cells</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coordinate reference system:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>North-west corner (x,y):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coordinate reference system</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>North-west corner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export for a game engine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BMP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> ×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16-bit PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R16, raw 16-bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PFM, exact 32-bit floats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenEXR, exact 32-bit floats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Land and river masks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON sidecar with the heights, peaks and file names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enlarged:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sea of the black and white map:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heightmap:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Heightmap and mask size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder for the files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SVG, drawn as vectors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GeoJSON of the land, rivers and peaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>with the contours of the colour bands</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvalis::Form1</name>
    <message>
        <source>Make a new island map (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the colour map (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the black and white map (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the map on show as a BMP picture (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the window (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seed %1, map %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>map %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save picture as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export for a game engine…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy seed and map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy command line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save picture as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BMP picture (*.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG picture (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enlarged view</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n files written to %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
</TS>
