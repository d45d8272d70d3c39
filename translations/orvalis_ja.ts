<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>DesktopEntry</name>
    <message>
        <source>Orvalis</source>
        <translation>Orvalis</translation>
    </message>
    <message>
        <source>Island Map Maker</source>
        <translation>島の地図メーカー</translation>
    </message>
    <message>
        <source>Make random island maps and save them as bitmaps</source>
        <translation>ランダムな島の地図を作り、ビットマップで保存する</translation>
    </message>
</context>
<context>
    <name>orvalis::EnlargedView</name>
    <message>
        <source>Orvalis: enlarged view, %1 ×</source>
        <translation>Orvalis: 拡大表示、%1 倍</translation>
    </message>
</context>
<context>
    <name>orvalis::ExportDialog</name>
    <message>
        <source>GeoTIFF, exact 32-bit floats</source>
        <translation>GeoTIFF(32 ビット浮動小数点の正確な値)</translation>
    </message>
    <message>
        <source>GeoPackage of the land, rivers and peaks</source>
        <translation>陸地・川・山頂の GeoPackage</translation>
    </message>
    <message>
        <source>none: the map&apos;s own plane, in cells</source>
        <translation>なし:地図自身の平面(セル単位)</translation>
    </message>
    <message>
        <source>Coordinate reference system:</source>
        <translation>座標参照系:</translation>
    </message>
    <message>
        <source>North-west corner (x,y):</source>
        <translation>北西の角 (x,y):</translation>
    </message>
    <message>
        <source>Cell size:</source>
        <translation>セルの大きさ:</translation>
    </message>
    <message>
        <source>Coordinate reference system</source>
        <translation>座標参照系</translation>
    </message>
    <message>
        <source>North-west corner</source>
        <translation>北西の角</translation>
    </message>
    <message>
        <source>Cell size</source>
        <translation>セルの大きさ</translation>
    </message>
    <message>
        <source>Export for a game engine</source>
        <translation>ゲームエンジン向けに書き出す</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>選択…</translation>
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
        <translation> 倍</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>16-bit PNG</source>
        <translation>16 ビット PNG</translation>
    </message>
    <message>
        <source>R16, raw 16-bit</source>
        <translation>R16(16 ビットの生データ)</translation>
    </message>
    <message>
        <source>PFM, exact 32-bit floats</source>
        <translation>PFM(32 ビット浮動小数点の正確な値)</translation>
    </message>
    <message>
        <source>OpenEXR, exact 32-bit floats</source>
        <translation>OpenEXR(32 ビット浮動小数点の正確な値)</translation>
    </message>
    <message>
        <source> pixels</source>
        <translation> ピクセル</translation>
    </message>
    <message>
        <source>Land and river masks</source>
        <translation>陸地と川のマスク</translation>
    </message>
    <message>
        <source>JSON sidecar with the heights, peaks and file names</source>
        <translation>高さ・山頂・ファイル名を記した JSON ファイル</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>フォルダー:</translation>
    </message>
    <message>
        <source>Pictures:</source>
        <translation>画像形式:</translation>
    </message>
    <message>
        <source>Enlarged:</source>
        <translation>拡大:</translation>
    </message>
    <message>
        <source>Sea of the black and white map:</source>
        <translation>白黒地図の海の色:</translation>
    </message>
    <message>
        <source>Heightmap:</source>
        <translation>高さマップ:</translation>
    </message>
    <message>
        <source>Heightmap and mask size:</source>
        <translation>高さマップとマスクの大きさ:</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出す</translation>
    </message>
    <message>
        <source>Folder for the files</source>
        <translation>書き出し先のフォルダー</translation>
    </message>
    <message>
        <source>SVG, drawn as vectors</source>
        <translation>SVG(ベクターで描画)</translation>
    </message>
    <message>
        <source>GeoJSON of the land, rivers and peaks</source>
        <translation>陸地・川・山頂の GeoJSON</translation>
    </message>
    <message>
        <source>with the contours of the colour bands</source>
        <translation>カラー地図の色帯の等高線も含める</translation>
    </message>
</context>
<context>
    <name>orvalis::Form1</name>
    <message>
        <source>Make a new island map (%1)</source>
        <translation>新しい島の地図を作る (%1)</translation>
    </message>
    <message>
        <source>Show the colour map (%1)</source>
        <translation>カラー地図を表示する (%1)</translation>
    </message>
    <message>
        <source>Show the black and white map (%1)</source>
        <translation>白黒地図を表示する (%1)</translation>
    </message>
    <message>
        <source>Save the map on show as a BMP picture (%1)</source>
        <translation>表示中の地図を BMP 画像で保存する (%1)</translation>
    </message>
    <message>
        <source>Close the window (%1)</source>
        <translation>ウィンドウを閉じる (%1)</translation>
    </message>
    <message>
        <source>seed %1, map %2</source>
        <translation>シード %1、地図 %2</translation>
    </message>
    <message>
        <source>map %1</source>
        <translation>地図 %1</translation>
    </message>
    <message>
        <source>Save picture as…</source>
        <translation>名前を付けて画像を保存…</translation>
    </message>
    <message>
        <source>Export for a game engine…</source>
        <translation>ゲームエンジン向けに書き出す…</translation>
    </message>
    <message>
        <source>Copy seed and map</source>
        <translation>シードと地図番号をコピー</translation>
    </message>
    <message>
        <source>Copy command line</source>
        <translation>コマンドラインをコピー</translation>
    </message>
    <message>
        <source>Save picture as</source>
        <translation>名前を付けて画像を保存</translation>
    </message>
    <message>
        <source>BMP picture (*.bmp)</source>
        <translation>BMP 画像 (*.bmp)</translation>
    </message>
    <message>
        <source>PNG picture (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>SVG 図 (*.svg)</translation>
    </message>
    <message>
        <source>Enlarged view</source>
        <translation>拡大表示</translation>
    </message>
    <message numerus="yes">
        <source>%n files written to %1</source>
        <translation>
            <numerusform>%n 個のファイルを %1 に書き出しました</numerusform>
        </translation>
    </message>
</context>
</TS>
