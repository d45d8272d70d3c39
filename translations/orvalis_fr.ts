<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>DesktopEntry</name>
    <message>
        <source>Orvalis</source>
        <translation>Orvalis</translation>
    </message>
    <message>
        <source>Island Map Maker</source>
        <translation>Créateur de cartes d&apos;îles</translation>
    </message>
    <message>
        <source>Make random island maps and save them as bitmaps</source>
        <translation>Créer des cartes d&apos;îles au hasard et les enregistrer en images bitmap</translation>
    </message>
</context>
<context>
    <name>orvalis::EnlargedView</name>
    <message>
        <source>Orvalis: enlarged view, %1 ×</source>
        <translation>Orvalis : vue agrandie, %1 ×</translation>
    </message>
</context>
<context>
    <name>orvalis::ExportDialog</name>
    <message>
        <source>GeoTIFF, exact 32-bit floats</source>
        <translation>GeoTIFF, flottants 32 bits exacts</translation>
    </message>
    <message>
        <source>GeoPackage of the land, rivers and peaks</source>
        <translation>GeoPackage des terres, des rivières et des sommets</translation>
    </message>
    <message>
        <source>none: the map&apos;s own plane, in cells</source>
        <translation>aucun : le plan propre de la carte, en cellules</translation>
    </message>
    <message>
        <source>Coordinate reference system:</source>
        <translation>Système de coordonnées de référence :</translation>
    </message>
    <message>
        <source>North-west corner (x,y):</source>
        <translation>Coin nord-ouest (x,y) :</translation>
    </message>
    <message>
        <source>Cell size:</source>
        <translation>Taille de cellule :</translation>
    </message>
    <message>
        <source>Coordinate reference system</source>
        <translation>Système de coordonnées de référence</translation>
    </message>
    <message>
        <source>North-west corner</source>
        <translation>Coin nord-ouest</translation>
    </message>
    <message>
        <source>Cell size</source>
        <translation>Taille de cellule</translation>
    </message>
    <message>
        <source>Export for a game engine</source>
        <translation>Exporter pour un moteur de jeu</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choisir…</translation>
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
        <translation>Aucune</translation>
    </message>
    <message>
        <source>16-bit PNG</source>
        <translation>PNG 16 bits</translation>
    </message>
    <message>
        <source>R16, raw 16-bit</source>
        <translation>R16, brut 16 bits</translation>
    </message>
    <message>
        <source>PFM, exact 32-bit floats</source>
        <translation>PFM, flottants 32 bits exacts</translation>
    </message>
    <message>
        <source>OpenEXR, exact 32-bit floats</source>
        <translation>OpenEXR, flottants 32 bits exacts</translation>
    </message>
    <message>
        <source> pixels</source>
        <translation> pixels</translation>
    </message>
    <message>
        <source>Land and river masks</source>
        <translation>Masques des terres et des rivières</translation>
    </message>
    <message>
        <source>JSON sidecar with the heights, peaks and file names</source>
        <translation>Fichier JSON avec les hauteurs, les sommets et les noms des fichiers</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Dossier&#xa0;:</translation>
    </message>
    <message>
        <source>Pictures:</source>
        <translation>Images&#xa0;:</translation>
    </message>
    <message>
        <source>Enlarged:</source>
        <translation>Agrandissement&#xa0;:</translation>
    </message>
    <message>
        <source>Sea of the black and white map:</source>
        <translation>Mer de la carte en noir et blanc&#xa0;:</translation>
    </message>
    <message>
        <source>Heightmap:</source>
        <translation>Carte des hauteurs&#xa0;:</translation>
    </message>
    <message>
        <source>Heightmap and mask size:</source>
        <translation>Taille de la carte des hauteurs et des masques&#xa0;:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>Folder for the files</source>
        <translation>Dossier des fichiers</translation>
    </message>
    <message>
        <source>SVG, drawn as vectors</source>
        <translation>SVG, dessiné en vecteurs</translation>
    </message>
    <message>
        <source>GeoJSON of the land, rivers and peaks</source>
        <translation>GeoJSON des terres, des rivières et des sommets</translation>
    </message>
    <message>
        <source>with the contours of the colour bands</source>
        <translation>avec les courbes de niveau des bandes de couleur</translation>
    </message>
</context>
<context>
    <name>orvalis::Form1</name>
    <message>
        <source>Make a new island map (%1)</source>
        <translation>Créer une nouvelle carte d&apos;île (%1)</translation>
    </message>
    <message>
        <source>Show the colour map (%1)</source>
        <translation>Afficher la carte en couleurs (%1)</translation>
    </message>
    <message>
        <source>Show the black and white map (%1)</source>
        <translation>Afficher la carte en noir et blanc (%1)</translation>
    </message>
    <message>
        <source>Save the map on show as a BMP picture (%1)</source>
        <translation>Enregistrer la carte affichée en image BMP (%1)</translation>
    </message>
    <message>
        <source>Close the window (%1)</source>
        <translation>Fermer la fenêtre (%1)</translation>
    </message>
    <message>
        <source>seed %1, map %2</source>
        <translation>graine %1, carte %2</translation>
    </message>
    <message>
        <source>map %1</source>
        <translation>carte %1</translation>
    </message>
    <message>
        <source>Save picture as…</source>
        <translation>Enregistrer l&apos;image sous…</translation>
    </message>
    <message>
        <source>Export for a game engine…</source>
        <translation>Exporter pour un moteur de jeu…</translation>
    </message>
    <message>
        <source>Copy seed and map</source>
        <translation>Copier la graine et la carte</translation>
    </message>
    <message>
        <source>Copy command line</source>
        <translation>Copier la ligne de commande</translation>
    </message>
    <message>
        <source>Save picture as</source>
        <translation>Enregistrer l&apos;image sous</translation>
    </message>
    <message>
        <source>BMP picture (*.bmp)</source>
        <translation>Image BMP (*.bmp)</translation>
    </message>
    <message>
        <source>PNG picture (*.png)</source>
        <translation>Image PNG (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>Dessin SVG (*.svg)</translation>
    </message>
    <message>
        <source>Enlarged view</source>
        <translation>Vue agrandie</translation>
    </message>
    <message numerus="yes">
        <source>%n files written to %1</source>
        <translation>
            <numerusform>%n fichier écrit dans %1</numerusform>
            <numerusform>%n fichiers écrits dans %1</numerusform>
        </translation>
    </message>
</context>
</TS>
