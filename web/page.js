// The page: the window's views, buttons and progress strip over the core built for
// WebAssembly. This file follows Emscripten's glue (createOrvalis) in orvalis.js, and
// the one script runs twice: in the page, where it wires the controls, and in a
// worker that the page starts from the same script, where the core makes the maps.
// The worker keeps the page free while a run is under way, so the strip can show its
// ticks as they come, as the window's strip does.

(function () {
    'use strict';

    const MapSize = 320;

    if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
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
                const strip = new Uint32Array(core.HEAPU32.buffer, columns, MapSize).slice();
                self.postMessage({ op: 'strip', columns: strip }, [strip.buffer]);
            },
        }).then((module) => {
            core = module;
            // The core reads a C string, which ends at the first NUL; a text with one
            // inside is no number.
            const whole = (read) => (text) => (text.includes('\0') ? -1 : read(text));
            core.seedOf = whole(core.cwrap('orvalis_seed_of', 'number', ['string']));
            core.mapNumberOf = whole(core.cwrap('orvalis_map_number_of', 'number', ['string']));
            core.fileName = core.cwrap('orvalis_file_name', 'string', ['number', 'number', 'number']);
        });

        let seed = 0;
        let mapsMade = 0;

        function pictures() {
            const copy = (view) => {
                const at = core._orvalis_picture(view);
                return new Uint8ClampedArray(core.HEAPU8.buffer, at, MapSize * MapSize * 4).slice();
            };
            return { picture1: copy(1), picture2: copy(2) };
        }

        function makeMap() {
            const begun = performance.now();
            core._orvalis_make_map();
            const ms = performance.now() - begun;
            mapsMade += 1;
            return { map: mapsMade, ms, ...pictures() };
        }

        function open(message) {
            const reply = { seed: 0, seedText: message.seed, seedBad: false,
                            mapText: message.map, mapBad: false, map: 0 };
            if (message.seed !== null) {
                const given = core.seedOf(message.seed);
                reply.seedBad = given < 0;
                seed = given < 0 ? core._orvalis_clock_seed() : given;
            } else {
                seed = core._orvalis_clock_seed();
            }
            core._orvalis_seed(seed);
            reply.seed = seed;
            let wanted = 0;
            if (message.map !== null) {
                wanted = core.mapNumberOf(message.map);
                reply.mapBad = wanted < 0;
            }
            if (wanted > 0) {
                // The maps before the one named are made only as far as their last
                // random draw, as the tool does; the next map is then map k.
                for (; mapsMade < wanted - 1; mapsMade += 1) {
                    core._orvalis_make_terrain();
                }
                Object.assign(reply, makeMap());
            }
            return reply;
        }

        function bitmap(view) {
            const at = core._orvalis_bitmap(view);
            const bytes = new Uint8Array(core.HEAPU8.buffer, at, core._orvalis_bitmap_size()).slice();
            return { name: core.fileName(seed, mapsMade, view), bytes };
        }

        const commands = { open, make: makeMap, save: (message) => bitmap(message.view) };
        self.onmessage = (event) => {
            const message = event.data;
            started.then(() => {
                const reply = commands[message.op](message);
                reply.id = message.id;
                const moved = [reply.picture1, reply.picture2, reply.bytes]
                    .filter((array) => array !== undefined).map((array) => array.buffer);
                self.postMessage(reply, moved);
            }, (error) => {
                self.postMessage({ id: message.id, failed: String(error) });
            });
        };
    }

    // ---- The page: the window's controls ----

    function runPage() {
        const words = wordsFor(navigator.languages || [navigator.language]);
        document.documentElement.lang = words.lang;
        const byId = (id) => document.getElementById(id);
        const Picture1 = byId('Picture1');
        const Picture2 = byId('Picture2');
        const strip = byId('ProgressStrip');
        const where = byId('where');
        const problem = byId('problem');
        const buttons = {
            Command1: byId('Command1'), Command2: byId('Command2'), Command3: byId('Command3'),
            Command4: byId('Command4'), Command5: byId('Command5'),
        };
        for (const [name, button] of Object.entries(buttons)) {
            button.title = words[name];
        }

        // Both views start blank in their background colour, white, and shown;
        // Picture2 lies on top. The strip starts in the window's grey.
        for (const view of [Picture1, Picture2]) {
            const context = view.getContext('2d');
            context.fillStyle = '#ffffff';
            context.fillRect(0, 0, MapSize, MapSize);
        }
        const stripContext = strip.getContext('2d');
        stripContext.fillStyle = '#e0e0e0';
        stripContext.fillRect(0, 0, MapSize, strip.height);

        let seed = null;
        let mapsMade = 0;
        // For tests and benchmarks: what the strip showed during the last run, and the
        // time of each make-map run in the worker.
        const watch = { stripShown: [], runMs: [] };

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
        let worker;
        try {
            worker = new Worker(document.currentScript.src);
        } catch (error) {
            failed(error);
            return;
        }
        const waiting = new Map();
        let nextId = 1;
        worker.onmessage = (event) => {
            const reply = event.data;
            if (reply.op === 'strip') {
                showStrip(reply.columns);
                return;
            }
            const answer = waiting.get(reply.id);
            waiting.delete(reply.id);
            if (reply.failed !== undefined) {
                answer.reject(new Error(reply.failed));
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
        function ask(message) {
            return new Promise((resolve, reject) => {
                message.id = nextId++;
                waiting.set(message.id, { resolve, reject });
                worker.postMessage(message);
            });
        }

        // Each click runs to its end before the next one is handled, as in the window:
        // a click during a run waits for the run.
        let queue = Promise.resolve();
        function handle(command) {
            queue = queue.then(command).catch(failed);
            return queue;
        }
        function failed(error) {
            problem.textContent = location.protocol === 'file:' ? words.needsServer
                                                                : words.failed(String(error.message || error));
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

        function named() {
            const text = mapsMade > 0 ? words.seedAndMap(seed, mapsMade) : words.seedOnly(seed);
            where.textContent = text;
            Picture1.title = Picture2.title = text;
            Picture1.setAttribute('aria-label', text);
            Picture2.setAttribute('aria-label', text);
            const address = new URL(location.href);
            address.searchParams.set('seed', String(seed));
            if (mapsMade > 0) {
                address.searchParams.set('map', String(mapsMade));
            } else {
                address.searchParams.delete('map');
            }
            history.replaceState(null, '', address.href);
        }

        function showMap(reply) {
            watch.runMs.push(reply.ms);
            Picture1.getContext('2d').putImageData(new ImageData(reply.picture1, MapSize, MapSize), 0, 0);
            Picture2.getContext('2d').putImageData(new ImageData(reply.picture2, MapSize, MapSize), 0, 0);
            mapsMade = reply.map;
            named();
            Command5_Click();
        }

        function Command1_Click() {
            watch.stripShown = [];
            return ask({ op: 'make' }).then(showMap);
        }

        // The picture on show, as the window's save writes it: where both views are
        // shown, Picture2 is written last and is what the file holds.
        function Command2_Click() {
            const view = !Picture2.hidden ? 2 : !Picture1.hidden ? 1 : 0;
            if (view === 0) {
                return undefined;
            }
            return ask({ op: 'save', view }).then((reply) => {
                const link = document.createElement('a');
                link.href = URL.createObjectURL(new Blob([reply.bytes], { type: 'image/bmp' }));
                link.download = reply.name;
                document.body.append(link);
                link.click();
                link.remove();
                setTimeout(() => URL.revokeObjectURL(link.href), 60000);
            });
        }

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

        // The load handler: the seed from the address or the clock, and where the
        // address names a map, maps 1 to k made and map k shown.
        const query = new URLSearchParams(location.search);
        const ready = handle(() => ask({ op: 'open', seed: query.get('seed'), map: query.get('map') })
            .then((reply) => {
                seed = reply.seed;
                const problems = [];
                if (reply.seedBad) {
                    problems.push(words.badSeed(reply.seedText, seed));
                }
                if (reply.mapBad) {
                    problems.push(words.badMap(reply.mapText));
                }
                problem.textContent = problems.join(' ');
                if (reply.map > 0) {
                    showMap(reply);
                } else {
                    named();
                }
            }));

        window.orvalisPage = { ready, idle: () => handle(() => undefined), watch };
    }

    // ---- Words in the reader's language ----
    // The buttons' tooltips and the seed line in the window's words (its translations)
    // less its keyboard shortcuts, which the page does not have.

    function wordsFor(languages) {
        const all = {
            en: {
                Command1: 'Make a new island map', Command5: 'Show the colour map',
                Command4: 'Show the black and white map',
                Command2: 'Save the map on show as a BMP picture',
                Command3: 'Close: hides the map, and closes the tab where the browser allows it',
                seedOnly: (seed) => `seed ${seed}`,
                seedAndMap: (seed, k) => `seed ${seed}, map ${k}`,
                badSeed: (text, seed) => `The seed in the address, "${text}", is not a whole number from 0 to 4294967295; the maps come from the clock's seed, ${seed}.`,
                badMap: (text) => `The map number in the address, "${text}", is not a whole number from 1 to 1000000; no map is made until "地図作成" is clicked.`,
                needsServer: 'This page loads its WebAssembly from its own folder, which a browser allows only over http: serve the folder (for example scripts/web.sh --serve) and open the address it prints.',
                failed: (why) => `The map maker could not start: ${why}`,
            },
            ja: {
                Command1: '新しい島の地図を作る', Command5: 'カラー地図を表示する', Command4: '白黒地図を表示する',
                Command2: '表示中の地図を BMP 画像で保存する',
                Command3: '閉じる: 地図を隠し、ブラウザーが許せばタブを閉じる',
                seedOnly: (seed) => `シード ${seed}`,
                seedAndMap: (seed, k) => `シード ${seed}、地図 ${k}`,
                badSeed: (text, seed) => `アドレスのシード「${text}」は 0 から 4294967295 までの整数ではありません。時計から取ったシード ${seed} で地図を作ります。`,
                badMap: (text) => `アドレスの地図番号「${text}」は 1 から 1000000 までの整数ではありません。「地図作成」を押すまで地図は作りません。`,
                needsServer: 'このページは WebAssembly を自分のフォルダーから読み込みます。ブラウザーは http 経由でしか許さないため、フォルダーを配信して (例: scripts/web.sh --serve) 表示されたアドレスを開いてください。',
                failed: (why) => `地図を作る部分を起動できませんでした: ${why}`,
            },
            de: {
                Command1: 'Neue Inselkarte erstellen', Command5: 'Farbkarte zeigen',
                Command4: 'Schwarzweißkarte zeigen',
                Command2: 'Angezeigte Karte als BMP-Bild speichern',
                Command3: 'Schließen: blendet die Karte aus und schließt den Tab, wo der Browser es erlaubt',
                seedOnly: (seed) => `Seed ${seed}`,
                seedAndMap: (seed, k) => `Seed ${seed}, Karte ${k}`,
                badSeed: (text, seed) => `Der Seed in der Adresse, „${text}“, ist keine ganze Zahl von 0 bis 4294967295; die Karten kommen vom Seed der Uhr, ${seed}.`,
                badMap: (text) => `Die Kartennummer in der Adresse, „${text}“, ist keine ganze Zahl von 1 bis 1000000; eine Karte entsteht erst mit „地図作成“.`,
                needsServer: 'Diese Seite lädt ihr WebAssembly aus ihrem eigenen Ordner, was ein Browser nur über http erlaubt: den Ordner ausliefern (etwa mit scripts/web.sh --serve) und die ausgegebene Adresse öffnen.',
                failed: (why) => `Der Kartenbauer konnte nicht starten: ${why}`,
            },
            fr: {
                Command1: 'Créer une nouvelle carte d’île', Command5: 'Afficher la carte en couleurs',
                Command4: 'Afficher la carte en noir et blanc',
                Command2: 'Enregistrer la carte affichée en image BMP',
                Command3: 'Fermer : masque la carte, et ferme l’onglet là où le navigateur le permet',
                seedOnly: (seed) => `graine ${seed}`,
                seedAndMap: (seed, k) => `graine ${seed}, carte ${k}`,
                badSeed: (text, seed) => `La graine de l’adresse, « ${text} », n’est pas un nombre entier de 0 à 4294967295 ; les cartes viennent de la graine de l’horloge, ${seed}.`,
                badMap: (text) => `Le numéro de carte de l’adresse, « ${text} », n’est pas un nombre entier de 1 à 1000000 ; aucune carte n’est créée avant un clic sur « 地図作成 ».`,
                needsServer: 'Cette page charge son WebAssembly depuis son propre dossier, ce qu’un navigateur ne permet que par http : servez le dossier (par exemple scripts/web.sh --serve) et ouvrez l’adresse affichée.',
                failed: (why) => `Le générateur de cartes n’a pas pu démarrer : ${why}`,
            },
        };
        for (const language of languages) {
            const base = String(language).toLowerCase().split('-')[0];
            if (all[base]) {
                return { lang: base, ...all[base] };
            }
        }
        return { lang: 'en', ...all.en };
    }
})();
