"""An Orvalis map as a Blender scene, rendered to one PNG.

    blender -b --python docs/blender/orvalis_terrain.py -- MAP_FOLDER OUTPUT.png [options]

MAP_FOLDER is a folder that orvalis-cli wrote one map into with --heights and --json
(and, for the material, --splat and --normals), for example

    orvalis-cli --seed 7 --size 513 --heights exr --splat --normals --json --out island7

or the map's sidecar itself (island-7-0001.json) where the folder holds several maps.
The script reads the sidecar, builds the terrain at true scale (one grid cell one
Blender unit across, heights times the sidecar's heightScale, row 0 north along +Y),
joins the tiles where the map was cut with --tiles, gives it a material that mixes the
colour map's eight band colours by the splat weights and takes its normals from the
normal map, adds a camera and a sun, and renders the scene with Cycles on the CPU,
without denoising, which Debian's Blender is built without.

Options, after OUTPUT.png:
    --samples N        Cycles samples per pixel (default 64)
    --resolution WxH   size of the picture in pixels (default 960x640)
    --blend FILE       also save the scene as a .blend file
"""

import argparse
import json
import math
import pathlib
import struct
import sys

import bpy
import numpy as np
from mathutils import Vector

# The colour map's band colours as it paints them (RGB, sRGB), lowest band first: the
# order of the splat channels, splat.png's R, G, B, A, then splat2.png's.
BAND_COLOURS = [
    (0x40, 0x80, 0xE0),  # deep sea
    (0x40, 0xA0, 0xE0),  # shallow sea and rivers
    (0x80, 0xFF, 0x40),  # lowest land
    (0x80, 0xE0, 0x40),
    (0x90, 0xC0, 0x30),
    (0x90, 0xA0, 0x30),
    (0xA0, 0x80, 0x20),
    (0xA0, 0x60, 0x20),  # highest ground
]


class MapError(Exception):
    """A problem with the map's files, said in one line."""


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(
        prog="blender -b --python orvalis_terrain.py --",
        description="Renders an Orvalis map's terrain files as a Blender scene.")
    parser.add_argument("map", type=pathlib.Path, help="the map's folder, or its sidecar")
    parser.add_argument("output", type=pathlib.Path, help="the PNG to render")
    parser.add_argument("--samples", type=int, default=64)
    parser.add_argument("--resolution", default="960x640")
    parser.add_argument("--blend", type=pathlib.Path)
    given = parser.parse_args(argv)
    try:
        width, height = (int(part) for part in given.resolution.lower().split("x"))
    except ValueError:
        parser.error(f"--resolution must be WIDTHxHEIGHT, not '{given.resolution}'")
    given.resolution = (width, height)
    return given


def find_sidecar(path):
    if path.is_file():
        return path
    if not path.is_dir():
        raise MapError(f"{path}: no such folder")
    sidecars = sorted(p for p in path.glob("island-*.json"))
    if not sidecars:
        raise MapError(f"{path} holds no sidecar (island-*.json): make the map with --json")
    if len(sidecars) > 1:
        raise MapError(f"{path} holds {len(sidecars)} maps' sidecars: give the one to "
                       f"render, such as {sidecars[0]}")
    return sidecars[0]


def load_image_rows(path):
    """A picture's pixels as floats, shape (rows, columns, 4), row 0 at the top (north)."""
    if not path.is_file():
        raise MapError(f"{path}: no such file")
    image = bpy.data.images.load(str(path), check_existing=False)
    # The files hold data, not colours: no transform may touch them.
    image.colorspace_settings.name = "Non-Color"
    image.alpha_mode = "CHANNEL_PACKED"
    width, height = image.size
    pixels = np.empty(width * height * 4, dtype=np.float32)
    image.pixels.foreach_get(pixels)
    bpy.data.images.remove(image)
    # Blender keeps the bottom row first.
    return pixels.reshape(height, width, 4)[::-1]


def read_heights(path, file_format, mapping):
    """The heights a heightmap file holds, shape (rows, columns), row 0 north."""
    if not path.is_file():
        raise MapError(f"{path}: no such file")
    if file_format == "r16":
        values = np.fromfile(path, dtype="<u2")
        side = math.isqrt(values.size)
        if side * side != values.size:
            raise MapError(f"{path}: {values.size} samples do not make a square")
        values = values.reshape(side, side)
    elif file_format == "png16":
        values = np.rint(load_image_rows(path)[:, :, 0].astype(np.float64) * 65535)
    elif file_format == "exr":
        return load_image_rows(path)[:, :, 0].copy()
    elif file_format == "pfm":
        return read_pfm(path)
    else:
        raise MapError(f"{path}: unknown height format '{file_format}'")
    # The 16-bit values stand for heights by the sidecar's mapping.
    return (values / float(mapping["scale"]) - float(mapping["offset"])).astype(np.float32)


def read_pfm(path):
    with open(path, "rb") as file:
        kind = file.readline().strip()
        width, height = (int(word) for word in file.readline().split())
        scale = float(file.readline())
        data = file.read()
    if kind != b"Pf":
        raise MapError(f"{path}: not a grey PFM file")
    order = "<" if scale < 0 else ">"
    heights = np.frombuffer(data, dtype=order + "f4", count=width * height)
    # A PFM file holds its bottom row first.
    return heights.reshape(height, width)[::-1].astype(np.float32)


class Terrain:
    """The map's export-size grids, the tiles joined where there are any."""

    def __init__(self, sidecar_path):
        self.folder = sidecar_path.parent
        try:
            self.sidecar = json.loads(sidecar_path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as error:
            raise MapError(f"{sidecar_path}: cannot read the sidecar: {error}") from None
        self.size = int(self.sidecar["exportSize"])
        self.grid_size = int(self.sidecar["gridSize"])
        self.height_scale = float(self.sidecar.get("heightScale", 1))
        if "heightFormat" not in self.sidecar:
            raise MapError(f"{sidecar_path}: the map has no heightmap: make it with --heights")
        tiles = self.sidecar.get("tiles")
        if tiles:
            self.parts = [(tile["sampleX"], tile["sampleY"], tile["files"])
                          for tile in tiles["list"]]
        else:
            self.parts = [(0, 0, self.sidecar["files"])]
        self.heights = self.joined("height", 1, lambda path: read_heights(
            path, self.sidecar["heightFormat"], self.sidecar["heightMapping"]))

    def has(self, kind):
        return all(kind in files for _, _, files in self.parts)

    def joined(self, kind, channels, read):
        """One grid of the kind from its file, or from its tiles, which share their edges."""
        whole = np.zeros((self.size, self.size, channels) if channels > 1
                         else (self.size, self.size), dtype=np.float32)
        for x, y, files in self.parts:
            part = read(self.folder / files[kind])
            rows, columns = part.shape[:2]
            if y + rows > self.size or x + columns > self.size:
                raise MapError(f"{self.folder / files[kind]}: {columns} x {rows} samples do "
                               f"not fit at ({x}, {y}) of {self.size} x {self.size}")
            whole[y:y + rows, x:x + columns] = part
        return whole

    def picture(self, kind):
        return self.joined(kind, 4, load_image_rows)


def data_image(name, rows):
    """A Blender image of data (splat weights, normals), rows north first."""
    height, width = rows.shape[:2]
    image = bpy.data.images.new(name, width, height, alpha=True)
    image.colorspace_settings.name = "Non-Color"
    image.alpha_mode = "CHANNEL_PACKED"
    image.pixels.foreach_set(np.ascontiguousarray(rows[::-1]).ravel())
    image.pack()
    return image


def build_mesh(terrain):
    """The heights as a grid of vertices: sample i of an N-sample row lies at grid position
    i x (gridSize - 1) / (N - 1), one grid cell one unit, centred on the origin."""
    n = terrain.size
    span = terrain.grid_size - 1
    step = span / (n - 1)
    columns, rows = np.meshgrid(np.arange(n), np.arange(n))
    xs = columns * step - span / 2
    ys = span / 2 - rows * step
    zs = terrain.heights.astype(np.float64) * terrain.height_scale
    vertices = np.stack([xs, ys, zs], axis=-1).reshape(-1, 3).astype(np.float32)

    corner = (np.arange(n - 1)[None, :] + np.arange(n - 1)[:, None] * n).ravel()
    quads = np.stack([corner, corner + n, corner + n + 1, corner + 1], axis=-1)

    mesh = bpy.data.meshes.new("Orvalis terrain")
    mesh.vertices.add(n * n)
    mesh.vertices.foreach_set("co", vertices.ravel())
    mesh.loops.add(quads.size)
    mesh.loops.foreach_set("vertex_index", quads.ravel().astype(np.int32))
    mesh.polygons.add(len(quads))
    mesh.polygons.foreach_set("loop_start", np.arange(0, quads.size, 4, dtype=np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(len(quads), 4, dtype=np.int32))
    mesh.polygons.foreach_set("use_smooth", np.ones(len(quads), dtype=bool))

    # Each vertex takes its own sample: UVs at the pixel centres, v up from the south.
    uv = mesh.uv_layers.new(name="UVMap")
    loop_vertices = quads.ravel()
    us = (loop_vertices % n + 0.5) / n
    vs = 1 - (loop_vertices // n + 0.5) / n
    uv.data.foreach_set("uv", np.stack([us, vs], axis=-1).astype(np.float32).ravel())
    mesh.update()
    mesh.validate()
    return mesh


def srgb_to_linear(value):
    c = value / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def build_material(terrain):
    material = bpy.data.materials.new("Orvalis bands")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    links = material.node_tree.links
    shader = nodes["Principled BSDF"]
    shader.inputs["Roughness"].default_value = 0.9
    if not (terrain.has("splat") and terrain.has("splat2")):
        print("orvalis_terrain: no splat maps (--splat): the terrain is grey", file=sys.stderr)
        return material

    # Each band's colour weighted by its splat channel, summed: the weights of a sample
    # add up to one.
    total = None
    for file_number, kind in enumerate(("splat", "splat2")):
        texture = nodes.new("ShaderNodeTexImage")
        texture.image = data_image(f"orvalis {kind}", terrain.picture(kind))
        texture.interpolation = "Linear"
        texture.extension = "EXTEND"
        channels = nodes.new("ShaderNodeSeparateColor")
        links.new(texture.outputs["Color"], channels.inputs["Color"])
        weights = [channels.outputs[0], channels.outputs[1], channels.outputs[2],
                   texture.outputs["Alpha"]]
        for channel, weight in enumerate(weights):
            red, green, blue = BAND_COLOURS[file_number * 4 + channel]
            scaled = nodes.new("ShaderNodeVectorMath")
            scaled.operation = "SCALE"
            scaled.inputs[0].default_value = (srgb_to_linear(red), srgb_to_linear(green),
                                              srgb_to_linear(blue))
            links.new(weight, scaled.inputs["Scale"])
            if total is None:
                total = scaled.outputs[0]
            else:
                summed = nodes.new("ShaderNodeVectorMath")
                summed.operation = "ADD"
                links.new(total, summed.inputs[0])
                links.new(scaled.outputs[0], summed.inputs[1])
                total = summed.outputs[0]
    links.new(total, shader.inputs["Base Color"])

    if terrain.has("normal"):
        # The normal map holds each sample's normal in the terrain's own axes, x east,
        # y north, z up, which are the object's: an object-space normal map. DirectX's
        # convention points green south.
        texture = nodes.new("ShaderNodeTexImage")
        texture.image = data_image("orvalis normal", terrain.picture("normal"))
        texture.extension = "EXTEND"
        colour = texture.outputs["Color"]
        if terrain.sidecar.get("normalConvention") == "dx":
            channels = nodes.new("ShaderNodeSeparateColor")
            links.new(colour, channels.inputs["Color"])
            flipped = nodes.new("ShaderNodeMath")
            flipped.operation = "SUBTRACT"
            flipped.inputs[0].default_value = 1
            links.new(channels.outputs[1], flipped.inputs[1])
            combined = nodes.new("ShaderNodeCombineColor")
            links.new(channels.outputs[0], combined.inputs[0])
            links.new(flipped.outputs[0], combined.inputs[1])
            links.new(channels.outputs[2], combined.inputs[2])
            colour = combined.outputs["Color"]
        normal_map = nodes.new("ShaderNodeNormalMap")
        normal_map.space = "OBJECT"
        links.new(colour, normal_map.inputs["Color"])
        links.new(normal_map.outputs["Normal"], shader.inputs["Normal"])
    return material


def look_at(thing, target):
    direction = Vector(target) - thing.location
    thing.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()


def build_scene(terrain, samples, resolution):
    # An empty scene: Blender's start-up file has a cube, a light and a camera.
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene

    mesh = build_mesh(terrain)
    mesh.materials.append(build_material(terrain))
    island = bpy.data.objects.new("Orvalis terrain", mesh)
    scene.collection.objects.link(island)

    span = terrain.grid_size - 1
    relief = float(np.max(np.abs(terrain.heights))) * terrain.height_scale
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    # From the south-south-east, high enough to see the whole square.
    camera.data.lens = 32
    camera.data.clip_end = span * 10
    camera.location = (0.3 * span, -1.15 * span, 0.9 * span + relief)
    look_at(camera, (0, -0.05 * span, 0))
    scene.collection.objects.link(camera)
    scene.camera = camera

    # A sun from the north-west, as maps are lit, fairly low so the relief shows.
    sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
    sun.data.energy = 4
    sun.data.angle = math.radians(2)
    sun.rotation_euler = (math.radians(50), 0, math.radians(135))
    scene.collection.objects.link(sun)

    world = bpy.data.worlds.new("Sky")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.55, 0.7, 0.9, 1)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6
    scene.world = world

    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    # Debian's Blender is built without OpenImageDenoise, and a render asking for it stops.
    scene.cycles.use_denoising = False
    scene.cycles.use_preview_denoising = False
    for layer in scene.view_layers:
        layer.cycles.use_denoising = False
    scene.render.resolution_x, scene.render.resolution_y = resolution
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    return scene


def fail(message):
    # Blender goes on after a script that raises, and ends with status 0; a failure must
    # end it with another.
    print(f"orvalis_terrain: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    given = arguments()
    try:
        sidecar = find_sidecar(given.map)
        terrain = Terrain(sidecar)
    except MapError as error:
        fail(error)
    except (KeyError, TypeError, ValueError) as error:
        fail(f"{sidecar}: not a sidecar of orvalis-cli's: {error!r}")
    scene = build_scene(terrain, given.samples, given.resolution)
    try:
        if given.blend:
            bpy.ops.wm.save_as_mainfile(filepath=str(given.blend.resolve()))
        scene.render.filepath = str(given.output.resolve())
        bpy.ops.render.render(write_still=True)
    except RuntimeError as error:
        fail(f"Blender could not render the scene: {error}")
    if not given.output.is_file():
        fail(f"{given.output}: the render wrote no picture")
    print(f"orvalis_terrain: wrote {given.output}")


main()
