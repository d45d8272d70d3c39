// The page: the window's views, buttons and progress strip over the core built for
// WebAssembly, and around them a seed box, the map number, a copied link and the
// history of the maps made. This file follows Emscripten's glue (createOrvalis) and
// the window's words (OrvalisWindowWords) in orvalis.js, and the one script runs in
// three places: in the page, where it wires the controls; in a worker that the page
// starts from the same script, where the core makes the maps; and as the page's
// service worker, which keeps the page's files for use without the network.
// The worker keeps the page free while a run is under way, so the strip can show its
// ticks as they come, as the window's strip does.

(function () {
    'use strict';

    const MapSize = 320;
    // A seed or map number has at most ten digits, and the core reads a value on the
    // stack of the WebAssembly module: a longer one is no number the page reads, and
    // is not handed to the core at all.
    const LongestNumber = 64;

    if (typeof ServiceWorkerGlobalScope !== 'undefined' && self instanceof ServiceWorkerGlobalScope) {
        runServiceWorker();
    } else if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
        runWorker();
    } else if (typeof document !== 'undefined') {
        runPage();
    }

    // ---- The worker: the window's state and commands, in the core ----

    function runWorker() {
        let core = null;
        const started = createOrvalis({
            locateFile: (name) => new URL(name, self.location.href).href,
            onStrip: (columns) => {
                const strip = stripAt(columns);
                self.postMessage({ op: 'strip', columns: strip }, [strip.buffer]);
            },
        }).then((module) => {
            core = module;
            // The core reads a C string, which ends at the first NUL; a text with one
            // inside is no number, and neither is one too long to be one.
            const whole = (read) => (text) =>
                (text.length > LongestNumber || text.includes('\0') ? -1 : read(text));
            core.seedOf = whole(core.cwrap('orvalis_seed_of', 'number', ['string']));
            core.mapNumberOf = whole(core.cwrap('orvalis_map_number_of', 'number', ['string']));
            core.fileName = core.cwrap('orvalis_file_name', 'string', ['number', 'number', 'number']);
            core.pageFileName = core.cwrap('orvalis_page_file_name', 'string', ['number', 'number', 'number']);
            core.pageFiles = core.cwrap('orvalis_page_files', 'string', []);
            core.mapStem = core.cwrap('orvalis_map_stem', 'string', ['number', 'number']);
        });

        // The random source's seed and how many maps of its sequence it has passed; the
        // seed and number of the map that the core's grids and pictures hold (0 for
        // none), which stays while the maps before a far one are passed over.
        let seed = null;
        let mapsMade = 0;
        let shownSeed = null;
        let shown = 0;
        // Every open asked for up to this one is to end where it stands.
        let cancelledUpTo = 0;

        function stripAt(columns) {
            return new Uint32Array(core.HEAPU32.buffer, columns, MapSize).slice();
        }

        function pictures() {
            const copy = (view) => {
                const at = core._orvalis_picture(view);
                return new Uint8ClampedArray(core.HEAPU8.buffer, at, MapSize * MapSize * 4).slice();
            };
            return { picture1: copy(1), picture2: copy(2) };
        }

        function reseed(given) {
            core._orvalis_seed(given);
            seed = given;
            mapsMade = 0;
        }

        function makeMap() {
            const begun = performance.now();
            core._orvalis_make_map(seed, mapsMade + 1);
            const ms = performance.now() - begun;
            mapsMade += 1;
            shownSeed = seed;
            shown = mapsMade;
            return { seed, map: mapsMade, ms, strip: stripAt(core._orvalis_strip()), ...pictures() };
        }

        // The maps before map k are made only as far as their last random draw, as the
        // tool does, a batch of about a frame's time at once; between batches the page
        // hears how far it has come and a cancel can get through.
        const BatchMs = 16;
        const ProgressMs = 100;
        const pause = () => new Promise((resume) => setTimeout(resume, 0));
        async function passMapsBefore(k, id) {
            let batch = 8;
            let toldAt = performance.now();
            while (mapsMade < k - 1) {
                const count = Math.min(batch, k - 1 - mapsMade);
                const begun = performance.now();
                core._orvalis_make_terrain(count);
                const took = performance.now() - begun;
                mapsMade += count;
                batch = Math.max(1, Math.min(batch * 2, Math.round(count * BatchMs / Math.max(took, 0.1))));
                if (performance.now() - toldAt >= ProgressMs) {
                    self.postMessage({ op: 'progress', id, seed, map: k, passed: mapsMade });
                    toldAt = performance.now();
                    await pause();
                    if (cancelledUpTo >= id) {
                        return false;
                    }
                }
            }
            return true;
        }

        // Map k of the seed, from where the core stands: nothing to do if it holds the
        // map, one run for the next map or one made before, otherwise the maps before
        // it passed over first.
        async function goTo(given, k, id) {
            if (given === seed && given === shownSeed && k === shown && shown === mapsMade) {
                return { seed, map: k, ...pictures() };
            }
            if (given !== seed || k !== mapsMade + 1) {
                if (core._orvalis_recall(given, k)) {
                    seed = given;
                    mapsMade = k - 1;
                } else {
                    if (given !== seed || mapsMade >= k) {
                        reseed(given);
                    }
                    if (!(await passMapsBefore(k, id))) {
                        return { cancelled: true };
                    }
                }
            }
            return makeMap();
        }

        // An address or the seed box: a seed and a map number as texts, either of them
        // missing. From the address, a bad seed gives way to the clock's and a bad map
        // number to no map; from the boxes (strict), either leaves everything as it is.
        function open(message) {
            const reply = { seed: 0, seedText: message.seed, seedBad: false,
                            mapText: message.map, mapBad: false, map: 0 };
            let given = null;
            if (message.seed !== null) {
                given = core.seedOf(message.seed);
                reply.seedBad = given < 0;
            }
            let wanted = 0;
            if (message.map !== null) {
                wanted = core.mapNumberOf(message.map);
                reply.mapBad = wanted < 0;
            }
            if (message.strict && (reply.seedBad || reply.mapBad)) {
                reply.unchanged = true;
                return reply;
            }
            if (given === null || given < 0) {
                given = core._orvalis_clock_seed();
            }
            reply.seed = given;
            if (wanted <= 0) {
                reseed(given);
                return reply;
            }
            return goTo(given, wanted, message.id).then((made) => Object.assign(reply, made));
        }

        function bitmap(view) {
            const at = core._orvalis_bitmap(view);
            const bytes = new Uint8Array(core.HEAPU8.buffer, at, core._orvalis_bitmap_size()).slice();
            return { name: core.fileName(shown > 0 ? shownSeed : seed, shown, view), bytes };
        }

        // The files of the map on show, as the tool names and makes them.
        function fileList() {
            return JSON.parse(core.pageFiles());
        }
        function file(number, size) {
            const at = core._orvalis_file(number, size);
            if (at === 0) {
                throw new Error(`no file ${number} at size ${size}`);
            }
            return {
                name: core.pageFileName(shownSeed, shown, number),
                bytes: new Uint8Array(core.HEAPU8.buffer, at, core._orvalis_file_size()).slice(),
                crc: core._orvalis_file_crc() >>> 0,
            };
        }
        function download(message) {
            const made = file(message.file, message.size);
            return { name: made.name, bytes: made.bytes };
        }
        // Every file the page offers of the map on show, in one ZIP archive.
        function downloadAll(message) {
            const files = message.files.map((number) => file(number, message.size));
            const name = `${core.mapStem(shownSeed, shown)}.zip`;
            return { name, blob: zipOf(files) };
        }

        const commands = { open, make: makeMap, save: (message) => bitmap(message.view), files: fileList,
                           download, downloadAll };
        // One command at a time, each to its end; a cancel is seen at once.
        let running = started;
        self.onmessage = (event) => {
            const message = event.data;
            if (message.op === 'cancel') {
                cancelledUpTo = Math.max(cancelledUpTo, message.upTo);
                return;
            }
            running = running.then(() => commands[message.op](message)).then((reply) => {
                reply.id = message.id;
                const moved = [reply.picture1, reply.picture2, reply.strip, reply.bytes]
                    .filter((array) => array !== undefined).map((array) => array.buffer);
                self.postMessage(reply, moved);
            }, (error) => {
                // A trap leaves the core's memory as it was at the trap, which nothing
                // may use again: the page starts another worker.
                self.postMessage({ id: message.id, failed: String((error && error.message) || error),
                                   trapped: error instanceof WebAssembly.RuntimeError });
            });
            // A command that failed does not hold up the next.
            running = running.catch(() => undefined);
        };
    }

    // A ZIP archive of files ({name, bytes, crc}), each stored as it is, as a Blob made
    // of its parts, so that no copy of the whole is made. Names are plain ASCII, and
    // every file is dated 1980-01-01, ZIP's first day, so that the same files give the
    // same archive.
    function zipOf(files) {
        const Day = 0x21;
        const parts = [];
        const directory = [];
        let offset = 0;
        const header = (size) => {
            const bytes = new Uint8Array(size);
            return { bytes, view: new DataView(bytes.buffer) };
        };
        for (const file of files) {
            const name = new TextEncoder().encode(file.name);
            const local = header(30 + name.length);
            local.view.setUint32(0, 0x04034b50, true);
            local.view.setUint16(4, 20, true);
            local.view.setUint16(12, Day, true);
            local.view.setUint32(14, file.crc, true);
            local.view.setUint32(18, file.bytes.length, true);
            local.view.setUint32(22, file.bytes.length, true);
            local.view.setUint16(26, name.length, true);
            local.bytes.set(name, 30);
            const central = header(46 + name.length);
            central.view.setUint32(0, 0x02014b50, true);
            central.view.setUint16(4, 20, true);
            central.view.setUint16(6, 20, true);
            central.view.setUint16(14, Day, true);
            central.view.setUint32(16, file.crc, true);
            central.view.setUint32(20, file.bytes.length, true);
            central.view.setUint32(24, file.bytes.length, true);
            central.view.setUint16(28, name.length, true);
            central.view.setUint32(42, offset, true);
            central.bytes.set(name, 46);
            parts.push(local.bytes, file.bytes);
            directory.push(central.bytes);
            offset += local.bytes.length + file.bytes.length;
        }
        const directorySize = directory.reduce((sum, entry) => sum + entry.length, 0);
        if (offset + directorySize > 0xFFFFFFFF) {
            throw new Error('the files are too large for one ZIP archive (4 GB)');
        }
        const end = header(22);
        end.view.setUint32(0, 0x06054b50, true);
        end.view.setUint16(8, files.length, true);
        end.view.setUint16(10, files.length, true);
        end.view.setUint32(12, directorySize, true);
        end.view.setUint32(16, offset, true);
        return new Blob([...parts, ...directory, end.bytes], { type: 'application/zip' });
    }

    // ---- The service worker: the page's files kept for use without the network ----

    function runServiceWorker() {
        const Files = ['index.html', 'orvalis.js', 'orvalis.wasm', 'orvalis.webmanifest'];
        const Kept = `orvalis-page-${OrvalisBuild}`;
        const fileOf = (url) => {
            const scope = new URL(self.registration.scope);
            if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
                return null;
            }
            const name = url.pathname.slice(scope.pathname.length) || 'index.html';
            return Files.includes(name) ? new URL(name, scope).href : null;
        };
        // The files of this build, asked for past the browser's own cache, kept as one.
        // Where the browser takes routes, the script and the wasm file come from what
        // was kept without waking this worker; the page itself, whose address carries
        // the map, goes through the fetch handler below.
        self.addEventListener('install', (event) => {
            if (event.addRoutes) {
                const scope = new URL(self.registration.scope).pathname;
                event.addRoutes(['orvalis.js', 'orvalis.wasm'].map((name) => ({
                    condition: { urlPattern: new URLPattern({ pathname: scope + name }) },
                    source: { cacheName: Kept },
                })));
            }
            event.waitUntil(caches.open(Kept)
                .then((kept) => kept.addAll(Files.map((name) => new Request(name, { cache: 'reload' }))))
                .then(() => self.skipWaiting()));
        });
        // Earlier builds' files go once this build takes over.
        self.addEventListener('activate', (event) => event.waitUntil(
            caches.keys().then((names) => Promise.all(names
                .filter((name) => name.startsWith('orvalis-page-') && name !== Kept)
                .map((name) => caches.delete(name))))
                .then(() => self.clients.claim())));
        // The page's files come from what was kept, which is the whole page of one
        // build: the script names its build (a digest of the four files, written into it
        // when the page is built), so a page built anew is a new service worker, which
        // keeps the new files as it is installed and takes over from the next visit.
        self.addEventListener('fetch', (event) => {
            const file = event.request.method === 'GET' ? fileOf(new URL(event.request.url)) : null;
            if (file === null) {
                return;
            }
            event.respondWith(caches.open(Kept).then((kept) => kept.match(file))
                .then((kept) => (kept !== undefined ? kept : fetch(event.request))));
        });
    }

    // ---- The page: the window's controls, and the page's own around them ----

    function runPage() {
        const words = wordsFor(navigator.languages || [navigator.language]);
        document.documentElement.lang = words.lang;
        const byId = (id) => document.getElementById(id);
        const Picture1 = byId('Picture1');
        const Picture2 = byId('Picture2');
        const strip = byId('ProgressStrip');
        const where = byId('where');
        const problem = byId('problem');
        const seedBox = byId('SeedBox');
        const mapBox = byId('MapBox');
        const copyLink = byId('CopyLink');
        const copied = byId('copied');
        const buttons = {
            Command1: byId('Command1'), Command2: byId('Command2'), Command3: byId('Command3'),
            Command4: byId('Command4'), Command5: byId('Command5'),
        };
        for (const [name, button] of Object.entries(buttons)) {
            button.title = words[name];
        }
        byId('SeedLabel').textContent = words.seedLabel;
        byId('MapLabel').textContent = words.mapLabel;
        copyLink.textContent = words.copyLink;

        keepCrisp(byId('Form1'));

        // Both views start blank in their background colour, white, and shown;
        // Picture2 lies on top. The strip starts in the window's grey.
        function blankViews() {
            for (const view of [Picture1, Picture2]) {
                const context = view.getContext('2d');
                context.fillStyle = '#ffffff';
                context.fillRect(0, 0, MapSize, MapSize);
                show(view, true);
            }
        }
        blankViews();
        const stripContext = strip.getContext('2d');
        stripContext.fillStyle = '#e0e0e0';
        stripContext.fillRect(0, 0, MapSize, strip.height);

        let seed = null;
        let mapsMade = 0;
        // For tests and benchmarks: what the strip showed during the last run, the time
        // of each make-map run in the worker, when the first map was on show, how many
        // workers were started, how many steps through the history were taken, and each
        // download's name and bytes.
        const watch = { stripShown: [], runMs: [], firstMapShownAt: null, workersStarted: 0, steps: 0,
                        downloads: [] };

        function showStrip(columns) {
            const rows = new ImageData(MapSize, strip.height);
            const pixels = new Uint32Array(rows.data.buffer);
            for (let y = 0; y < strip.height; y += 1) {
                pixels.set(columns, y * MapSize);
            }
            stripContext.putImageData(rows, 0, 0);
            watch.stripShown.push(columns);
        }

        // The worker answers requests in the order they were made. A page opened as a
        // file may start no worker: the browser refuses the script's own address.
        const script = document.currentScript.src;
        let worker = null;
        const waiting = new Map();
        let nextId = 1;
        function startWorker() {
            worker = new Worker(script);
            watch.workersStarted += 1;
            worker.onmessage = (event) => {
                const reply = event.data;
                if (reply.op === 'strip') {
                    showStrip(reply.columns);
                    return;
                }
                if (reply.op === 'progress') {
                    where.textContent = words.passing(reply.seed, reply.map, reply.passed);
                    return;
                }
                const answer = waiting.get(reply.id);
                waiting.delete(reply.id);
                if (reply.failed !== undefined) {
                    const error = new Error(reply.failed);
                    error.trapped = reply.trapped;
                    answer.reject(error);
                } else {
                    answer.resolve(reply);
                }
            };
            worker.onerror = (event) => {
                event.preventDefault();
                for (const answer of waiting.values()) {
                    answer.reject(new Error(event.message));
                }
                waiting.clear();
            };
        }
        try {
            startWorker();
        } catch (error) {
            failed(error);
            return;
        }
        function ask(message) {
            return new Promise((resolve, reject) => {
                message.id = nextId++;
                waiting.set(message.id, { resolve, reject });
                worker.postMessage(message);
            });
        }
        // Whatever is on its way in the worker (a far map's passing) ends where it is.
        function cancelAll() {
            worker.postMessage({ op: 'cancel', upTo: nextId - 1 });
        }

        // Each click runs to its end before the next one is handled, as in the window:
        // a click during a run waits for the run.
        let queue = Promise.resolve();
        function handle(command) {
            queue = queue.then(command).catch(failed);
            return queue;
        }
        // A trap in the core is told, and a new worker takes over where the page stands,
        // so that the page works on.
        function failed(error) {
            if (location.protocol === 'file:') {
                problem.textContent = words.needsServer;
                return undefined;
            }
            const why = String((error && error.message) || error);
            if (!error || !error.trapped) {
                problem.textContent = words.failed(why);
                return undefined;
            }
            problem.textContent = words.trapped(why);
            worker.terminate();
            for (const answer of waiting.values()) {
                answer.reject(new Error(why));
            }
            waiting.clear();
            startWorker();
            return ask({ op: 'open', seed: seed === null ? null : String(seed),
                         map: mapsMade > 0 ? String(mapsMade) : null })
                .then(() => undefined, (again) => {
                    problem.textContent = words.failed(String(again.message || again));
                });
        }

        function show(view, shown) {
            view.hidden = !shown;
        }
        function Command5_Click() {
            show(Picture2, false);
            show(Picture1, true);
        }
        function Command4_Click() {
            show(Picture1, false);
            show(Picture2, true);
        }

        // The line under the window, the views' tooltips, the boxes and the address
        // name the map on show. A new map is a new entry in the history ('push'); the
        // address the page opened with is set right where it is ('replace'); going
        // back or forward leaves the history as it is ('keep').
        function named(how) {
            const text = mapsMade > 0 ? words.seedAndMap(seed, mapsMade) : words.seedOnly(seed);
            where.textContent = text;
            Picture1.title = Picture2.title = text;
            Picture1.setAttribute('aria-label', text);
            Picture2.setAttribute('aria-label', text);
            seedBox.value = String(seed);
            mapBox.value = mapsMade > 0 ? String(mapsMade) : '';
            const address = new URL(location.href);
            address.searchParams.set('seed', String(seed));
            if (mapsMade > 0) {
                address.searchParams.set('map', String(mapsMade));
            } else {
                address.searchParams.delete('map');
            }
            enableDownloads();
            const state = { seed, map: mapsMade };
            if (how === 'push' && address.href !== location.href) {
                history.pushState(state, '', address.href);
            } else if (how !== 'keep') {
                history.replaceState(state, '', address.href);
            }
        }

        function showMap(reply, how) {
            if (reply.ms !== undefined) {
                watch.runMs.push(reply.ms);
            }
            // A run's last showing of the strip comes with its pictures.
            if (reply.strip !== undefined) {
                showStrip(reply.strip);
            }
            Picture1.getContext('2d').putImageData(new ImageData(reply.picture1, MapSize, MapSize), 0, 0);
            Picture2.getContext('2d').putImageData(new ImageData(reply.picture2, MapSize, MapSize), 0, 0);
            seed = reply.seed;
            mapsMade = reply.map;
            named(how);
            Command5_Click();
            if (watch.firstMapShownAt === null) {
                watch.firstMapShownAt = performance.now();
            }
        }

        function Command1_Click() {
            watch.stripShown = [];
            return ask({ op: 'make' }).then((reply) => showMap(reply, 'push'));
        }

        function download(name, bytes, type) {
            const blob = bytes instanceof Blob ? bytes : new Blob([bytes], { type });
            watch.downloads.push({ name, blob });
            const link = document.createElement('a');
            link.href = URL.createObjectURL(blob);
            link.download = name;
            document.body.append(link);
            link.click();
            link.remove();
            setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        }

        // The picture on show, as the window's save writes it: where both views are
        // shown, Picture2 is written last and is what the file holds.
        function Command2_Click() {
            const view = !Picture2.hidden ? 2 : !Picture1.hidden ? 1 : 0;
            if (view === 0) {
                return undefined;
            }
            return ask({ op: 'save', view }).then((reply) => download(reply.name, reply.bytes, 'image/bmp'));
        }

        // The downloads: each file of the map on show, as the tool names and makes it,
        // the terrain's at the size in the size box, and all of them as one ZIP. The
        // worker says which files there are; they wait for the first map.
        const sizeBox = byId('SizeBox');
        const downloadAll = byId('DownloadAll');
        const downloadButtons = [];
        byId('DownloadsTitle').textContent = words.downloads;
        byId('SizeLabel').textContent = words.windowText('Heightmap and mask size:');
        downloadAll.textContent = words.downloadAll;
        let offered = null;
        const groupTitles = {
            pictures: words.windowText('Pictures:'), heightmap: words.windowText('Heightmap:'),
            masks: words.windowText('Land and river masks'), terrain: words.terrainLayers,
            geojson: words.windowText('GeoJSON of the land, rivers and peaks'),
            svg: words.windowText('SVG, drawn as vectors'),
        };
        function offerDownloads(list) {
            offered = list;
            const groups = new Map();
            list.files.forEach((file, number) => {
                if (!groups.has(file.group)) {
                    const group = document.createElement('div');
                    group.className = 'group';
                    const title = document.createElement('span');
                    title.textContent = groupTitles[file.group] || file.group;
                    const files = document.createElement('div');
                    files.className = 'files';
                    group.append(title, files);
                    byId('DownloadList').append(group);
                    groups.set(file.group, files);
                }
                const button = document.createElement('button');
                button.type = 'button';
                button.tabIndex = 11;
                button.dataset.file = String(number);
                button.textContent = file.kind ? `${file.kind}.${file.suffix}` : file.suffix;
                button.addEventListener('click', () => handle(() => downloadFile(number)));
                groups.get(file.group).append(button);
                downloadButtons.push(button);
            });
            enableDownloads();
        }
        function enableDownloads() {
            for (const button of [...downloadButtons, downloadAll]) {
                button.disabled = mapsMade === 0 || offered === null;
            }
        }
        // The size in the box, or null, with the reason under the window.
        function exportSize() {
            const text = sizeBox.value.trim();
            const size = /^[0-9]{1,9}$/.test(text) ? Number(text) : NaN;
            if (!(size >= offered.minSize && size <= offered.maxSize)) {
                problem.textContent = words.badSize(quoted(text), offered.minSize, offered.maxSize);
                return null;
            }
            return size;
        }
        function downloadFile(number) {
            const size = exportSize();
            if (size === null) {
                return undefined;
            }
            return ask({ op: 'download', file: number, size })
                .then((reply) => download(reply.name, reply.bytes, offered.files[number].type));
        }
        downloadAll.addEventListener('click', () => handle(() => {
            const size = exportSize();
            if (size === null) {
                return undefined;
            }
            const files = offered.files.map((file, number) => number);
            return ask({ op: 'downloadAll', files, size })
                .then((reply) => download(reply.name, reply.blob, 'application/zip'));
        }));

        // A page cannot end itself as the window's program does: the views are hidden,
        // and the browser is asked to close the tab, which it does only for a tab that
        // a script opened. "地図作成", "カラー" or "白黒" brings a view back.
        function Command3_Click() {
            show(Picture1, false);
            show(Picture2, false);
            window.close();
        }

        const handlers = { Command1: Command1_Click, Command2: Command2_Click, Command3: Command3_Click,
                           Command4: Command4_Click, Command5: Command5_Click };
        for (const [name, handler] of Object.entries(handlers)) {
            buttons[name].addEventListener('click', () => handle(handler));
        }

        // A value as the messages quote it: a long one cut short.
        const quoted = (text) => (text.length > 40 ? text.slice(0, 40) + '…' : text);

        // Opens the map a seed and map number name, as texts: from the address, from the
        // boxes, or from an entry of the history. Only the newest of several asked for
        // while the worker is busy is opened; the others, and a far map still being
        // reached, give way to it.
        let newestOpen = 0;
        function openMap(texts, how) {
            const mine = ++newestOpen;
            cancelAll();
            return handle(() => {
                if (mine !== newestOpen) {
                    return undefined;
                }
                return ask({ op: 'open', ...texts }).then((reply) => {
                    if (reply.cancelled) {
                        return;
                    }
                    const problems = [];
                    if (reply.seedBad) {
                        problems.push(reply.unchanged ? words.badSeedBox(quoted(reply.seedText))
                                                      : words.badSeed(quoted(reply.seedText), reply.seed));
                    }
                    if (reply.mapBad) {
                        problems.push(reply.unchanged ? words.badMapBox(quoted(reply.mapText))
                                                      : words.badMap(quoted(reply.mapText)));
                    }
                    problem.textContent = problems.join(' ');
                    if (reply.unchanged) {
                        return;
                    }
                    if (reply.map > 0) {
                        showMap(reply, how);
                    } else {
                        seed = reply.seed;
                        mapsMade = 0;
                        blankViews();
                        named(how);
                    }
                });
            });
        }

        // Enter in either box makes the map they name, map 1 where the map box is empty.
        for (const box of [seedBox, mapBox]) {
            box.addEventListener('keydown', (event) => {
                if (event.key !== 'Enter') {
                    return;
                }
                event.preventDefault();
                openMap({ seed: seedBox.value.trim(), map: mapBox.value.trim() || '1', strict: true }, 'push');
            });
        }

        copyLink.addEventListener('click', () => {
            const said = () => {
                copied.textContent = words.copied;
                setTimeout(() => { copied.textContent = ''; }, 4000);
            };
            // The clipboard's own call needs a secure page (https or this machine);
            // elsewhere the address is copied as a selected text.
            const byHand = () => {
                const text = document.createElement('textarea');
                text.value = location.href;
                document.body.append(text);
                text.select();
                const done = document.execCommand('copy');
                text.remove();
                if (done) {
                    said();
                }
            };
            if (navigator.clipboard && navigator.clipboard.writeText) {
                navigator.clipboard.writeText(location.href).then(said, byHand);
            } else {
                byHand();
            }
        });

        window.addEventListener('popstate', () => {
            watch.steps += 1;
            const query = new URLSearchParams(location.search);
            openMap({ seed: query.get('seed'), map: query.get('map') }, 'keep');
        });

        // The load handler: the seed from the address or the clock, and where the
        // address names a map, maps 1 to k made and map k shown.
        const query = new URLSearchParams(location.search);
        const ready = openMap({ seed: query.get('seed'), map: query.get('map') }, 'replace');

        handle(() => ask({ op: 'files' }).then(offerDownloads));

        // Once the page has opened, it is kept for use without the network.
        if ('serviceWorker' in navigator && location.protocol !== 'file:') {
            ready.then(() => navigator.serviceWorker.register(script)).catch(() => undefined);
        }

        window.orvalisPage = { ready, idle: () => handle(() => undefined), watch };
    }

    // The map drawn pixel for pixel: the window is enlarged by the whole number of
    // screen pixels a map pixel takes that is nearest the screen's pixel ratio, or
    // fewer where the page is too narrow for it or too low to show the buttons, so no
    // map pixel is ever split between screen pixels or smoothed (the canvases are drawn
    // pixelated). Only where not even one screen pixel a map pixel fits across does the
    // window shrink by another measure.
    function keepCrisp(form) {
        // The window's height down to the bottom of its buttons.
        const ButtonsBottom = 353;
        const fit = () => {
            const ratio = window.devicePixelRatio || 1;
            const style = getComputedStyle(document.body);
            const across = document.documentElement.clientWidth -
                parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
            const down = window.innerHeight - parseFloat(style.paddingTop);
            const widest = Math.floor(across * ratio / MapSize);
            const tallest = Math.floor(down * ratio / ButtonsBottom);
            const scale = Math.min(Math.max(1, Math.round(ratio)), widest, Math.max(1, tallest));
            form.style.zoom = String(scale >= 1 ? scale / ratio : across / MapSize);
        };
        fit();
        window.addEventListener('resize', fit);
        // The page always shows its scroll bar; should one still come or go, it
        // narrows or widens the page without a resize.
        new ResizeObserver(fit).observe(document.documentElement);
        // A change of pixel ratio (zoom, another screen) is no resize everywhere.
        const watchRatio = () => {
            const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
            query.addEventListener('change', () => {
                fit();
                watchRatio();
            }, { once: true });
        };
        watchRatio();
    }

    // ---- Words in the reader's language ----
    // The buttons' tooltips and the seed line in the window's words, from its
    // translations (OrvalisWindowWords, made from them when the page is built), less
    // its keyboard shortcuts, which the page does not have; the page's own words below.

    function wordsFor(languages) {
        const own = {
            en: {
                Command3: 'Close: hides the map, and closes the tab where the browser allows it',
                seedOnly: (seed) => `seed ${seed}`,
                seedLabel: 'Seed', mapLabel: 'Map', copyLink: 'Copy link', copied: 'Link copied',
                downloads: 'Downloads', downloadAll: 'Download all (ZIP)', terrainLayers: 'Splat and normal maps:',
                badSize: (text, min, max) => `The size "${text}" is not a whole number from ${min} to ${max}.`,
                passing: (seed, k, passed) => `seed ${seed}, map ${k}: making the maps before it, ${passed} of ${k - 1}`,
                badSeed: (text, seed) => `The seed in the address, "${text}", is not a whole number from 0 to 4294967295; the maps come from the clock's seed, ${seed}.`,
                badMap: (text) => `The map number in the address, "${text}", is not a whole number from 1 to 1000000; no map is made until "地図作成" is clicked.`,
                badSeedBox: (text) => `The seed "${text}" is not a whole number from 0 to 4294967295.`,
                badMapBox: (text) => `The map number "${text}" is not a whole number from 1 to 1000000.`,
                needsServer: 'This page loads its WebAssembly from its own folder, which a browser allows only over http: serve the folder (for example scripts/web.sh --serve) and open the address it prints.',
                failed: (why) => `The map maker could not start: ${why}`,
                trapped: (why) => `The map maker stopped (${why}) and has been started again; the map on show is as it was.`,
            },
            ja: {
                Command3: '閉じる: 地図を隠し、ブラウザーが許せばタブを閉じる',
                seedOnly: (seed) => `シード ${seed}`,
                seedLabel: 'シード', mapLabel: '地図', copyLink: 'リンクをコピー', copied: 'リンクをコピーしました',
                downloads: 'ダウンロード', downloadAll: 'すべてダウンロード (ZIP)', terrainLayers: 'スプラットマップと法線マップ:',
                badSize: (text, min, max) => `サイズ「${text}」は ${min} から ${max} までの整数ではありません。`,
                passing: (seed, k, passed) => `シード ${seed}、地図 ${k}: 前の地図を作っています (${passed} / ${k - 1})`,
                badSeed: (text, seed) => `アドレスのシード「${text}」は 0 から 4294967295 までの整数ではありません。時計から取ったシード ${seed} で地図を作ります。`,
                badMap: (text) => `アドレスの地図番号「${text}」は 1 から 1000000 までの整数ではありません。「地図作成」を押すまで地図は作りません。`,
                badSeedBox: (text) => `シード「${text}」は 0 から 4294967295 までの整数ではありません。`,
                badMapBox: (text) => `地図番号「${text}」は 1 から 1000000 までの整数ではありません。`,
                needsServer: 'このページは WebAssembly を自分のフォルダーから読み込みます。ブラウザーは http 経由でしか許さないため、フォルダーを配信して (例: scripts/web.sh --serve) 表示されたアドレスを開いてください。',
                failed: (why) => `地図を作る部分を起動できませんでした: ${why}`,
                trapped: (why) => `地図を作る部分が止まったため (${why})、起動し直しました。表示中の地図はそのままです。`,
            },
            de: {
                Command3: 'Schließen: blendet die Karte aus und schließt den Tab, wo der Browser es erlaubt',
                seedOnly: (seed) => `Seed ${seed}`,
                seedLabel: 'Seed', mapLabel: 'Karte', copyLink: 'Link kopieren', copied: 'Link kopiert',
                downloads: 'Downloads', downloadAll: 'Alles herunterladen (ZIP)', terrainLayers: 'Splat- und Normal-Maps:',
                badSize: (text, min, max) => `Die Größe „${text}“ ist keine ganze Zahl von ${min} bis ${max}.`,
                passing: (seed, k, passed) => `Seed ${seed}, Karte ${k}: die Karten davor, ${passed} von ${k - 1}`,
                badSeed: (text, seed) => `Der Seed in der Adresse, „${text}“, ist keine ganze Zahl von 0 bis 4294967295; die Karten kommen vom Seed der Uhr, ${seed}.`,
                badMap: (text) => `Die Kartennummer in der Adresse, „${text}“, ist keine ganze Zahl von 1 bis 1000000; eine Karte entsteht erst mit „地図作成“.`,
                badSeedBox: (text) => `Der Seed „${text}“ ist keine ganze Zahl von 0 bis 4294967295.`,
                badMapBox: (text) => `Die Kartennummer „${text}“ ist keine ganze Zahl von 1 bis 1000000.`,
                needsServer: 'Diese Seite lädt ihr WebAssembly aus ihrem eigenen Ordner, was ein Browser nur über http erlaubt: den Ordner ausliefern (etwa mit scripts/web.sh --serve) und die ausgegebene Adresse öffnen.',
                failed: (why) => `Der Kartenbauer konnte nicht starten: ${why}`,
                trapped: (why) => `Der Kartenbauer hielt an (${why}) und wurde neu gestartet; die angezeigte Karte bleibt.`,
            },
            fr: {
                Command3: 'Fermer : masque la carte, et ferme l’onglet là où le navigateur le permet',
                seedOnly: (seed) => `graine ${seed}`,
                seedLabel: 'Graine', mapLabel: 'Carte', copyLink: 'Copier le lien', copied: 'Lien copié',
                downloads: 'Téléchargements', downloadAll: 'Tout télécharger (ZIP)', terrainLayers: 'Cartes de splat et de normales :',
                badSize: (text, min, max) => `La taille « ${text} » n’est pas un nombre entier de ${min} à ${max}.`,
                passing: (seed, k, passed) => `graine ${seed}, carte ${k} : cartes précédentes, ${passed} sur ${k - 1}`,
                badSeed: (text, seed) => `La graine de l’adresse, « ${text} », n’est pas un nombre entier de 0 à 4294967295 ; les cartes viennent de la graine de l’horloge, ${seed}.`,
                badMap: (text) => `Le numéro de carte de l’adresse, « ${text} », n’est pas un nombre entier de 1 à 1000000 ; aucune carte n’est créée avant un clic sur « 地図作成 ».`,
                badSeedBox: (text) => `La graine « ${text} » n’est pas un nombre entier de 0 à 4294967295.`,
                badMapBox: (text) => `Le numéro de carte « ${text} » n’est pas un nombre entier de 1 à 1000000.`,
                needsServer: 'Cette page charge son WebAssembly depuis son propre dossier, ce qu’un navigateur ne permet que par http : servez le dossier (par exemple scripts/web.sh --serve) et ouvrez l’adresse affichée.',
                failed: (why) => `Le générateur de cartes n’a pas pu démarrer : ${why}`,
                trapped: (why) => `Le générateur de cartes s’est arrêté (${why}) et a été relancé ; la carte affichée reste la même.`,
            },
        };
        let lang = 'en';
        for (const language of languages) {
            const base = String(language).toLowerCase().split('-')[0];
            if (own[base]) {
                lang = base;
                break;
            }
        }
        const table = (typeof OrvalisWindowWords !== 'undefined' && OrvalisWindowWords[lang]) || {};
        // A text of the window, translated where its translation has it; "(%1)", the
        // shortcut, dropped.
        const windowText = (source) => (table[source] || source).replace(/\s*\(%1\)$/, '');
        const fill = (text, ...values) => values.reduce((out, value, i) => out.replace(`%${i + 1}`, value), text);
        return {
            lang,
            ...own[lang],
            Command1: windowText('Make a new island map (%1)'),
            Command5: windowText('Show the colour map (%1)'),
            Command4: windowText('Show the black and white map (%1)'),
            Command2: windowText('Save the map on show as a BMP picture (%1)'),
            seedAndMap: (seed, k) => fill(table['seed %1, map %2'] || 'seed %1, map %2', seed, k),
            windowText,
        };
    }
})();
