// orvan.js: the page around Orvan's web build.
//
// It reads the page's address for the program's options, chooses the build (with threads
// where the page is cross-origin isolated, else the one without), loads it with a loading
// line, and then steps the program once a display frame (Module._orvan_frame). It keeps
// what the web back end asks of a page (Module.orvanPage, called from web_page.cpp): the
// events of the keyboard, the pointer, the focus and the canvas's size, queued as four
// integers each; the frames, put into the canvas at the surface's size and scaled by the
// browser with filtering and their aspect kept (object-fit) to the device's pixels;
// the cursor, the pointer lock, the dialogs. Captures and the point editor's listing are
// offered as downloads; error.txt's lines go to the browser's console, failures onto the
// page.
'use strict';

(function () {
    const Module = window.Module = {};
    const $ = (id) => document.getElementById(id);
    const canvas = $('canvas');
    const context = canvas.getContext('2d', { alpha: false });
    const statusLine = $('status');
    const params = new URLSearchParams(location.search);
    const started = performance.now();

    function say(text) {
        statusLine.textContent = text;
    }
    function showMessage(text, failure) {
        const box = $('message');
        box.textContent = text;
        box.className = failure ? 'failure' : '';
        box.hidden = false;
    }
    function fail(text) {
        console.error('orvan: ' + text);
        say('Failed');
        showMessage(text, true);
    }

    // WebAssembly SIMD: a module whose one function makes a 128-bit vector.
    const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3,
                                      2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simdProbe)) {
        fail('This browser cannot run Orvan: it lacks WebAssembly SIMD (128-bit vectors), ' +
             'which Orvan\'s rasteriser draws with. Chromium, Chrome or Edge 91 and later, ' +
             'Firefox 89 and later and Safari 16.4 and later have it.');
        return;
    }

    // ---- The program's arguments from the address -------------------------------------
    // ?res=1600x1200&ref=75&screencapture=5&tex=URL&bg=URL are the program's options;
    // size=WxH, native, stats, threads=N, script=URL and frames=N the platform's.
    const args = [];
    const fetches = [];  // [URL, path in the program's files]
    for (const name of ['res', 'ref', 'screencapture']) {
        if (params.has(name)) args.push('-' + name, params.get(name));
    }
    for (const name of ['tex', 'bg']) {
        if (!params.has(name)) continue;
        const path = '/user/' + name + '.tga';
        fetches.push([params.get(name), path]);
        args.push('-' + name, path);
    }
    if (params.has('size')) args.push('--size', params.get('size'));
    if (params.has('native')) args.push('--native');
    if (params.has('stats')) args.push('--stats');
    const scripted = params.has('script');
    if (scripted) {
        fetches.push([params.get('script'), '/script.txt']);
        args.push('--headless', '--script', '/script.txt');
    }
    if (params.has('frames')) args.push('--headless', '--frames', params.get('frames'));

    // ---- The build and its threads -----------------------------------------------------
    const isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
    const cores = navigator.hardwareConcurrency || 1;
    const asked = params.has('threads') ? Math.max(1, Math.min(64, parseInt(params.get('threads'), 10) || 1)) : 0;
    const threaded = isolated && asked !== 1 && !params.has('single');
    if (asked > 1 && !threaded) {
        console.warn('orvan: threads=' + asked + ' needs a cross-origin isolated page ' +
                     '(the COOP and COEP headers); drawing on one thread');
    }
    const build = threaded ? 'orvan-threads' : 'orvan-single';

    // ---- What the back end asks of the page (web_page.cpp) -----------------------------
    const events = [];
    let image = null;
    let area = [0, 0];  // the canvas's box in device pixels
    let paced = true;
    let framesShown = 0;
    let firstFrameMs = 0;
    let wantLock = false;
    let boxAnswer = 0;
    const shots = {};

    function queue(kind, a, b, c) {
        events.push(kind, a | 0, b | 0, c | 0);
        if (events.length > 4 * 4096) events.splice(0, 4);  // a page that stopped stepping
    }
    function ratio() {
        return window.devicePixelRatio || 1;
    }
    function fitCanvas() {
        const box = canvas.getBoundingClientRect();
        const width = Math.max(1, Math.round(box.width * ratio()));
        const height = Math.max(1, Math.round(box.height * ratio()));
        if (area[0] !== width || area[1] !== height) {
            area = [width, height];
            queue(5, width, height, 0);
        }
    }
    const cursors = ['none', 'default', 'crosshair', 'ew-resize', 'ns-resize', 'nwse-resize', 'nesw-resize'];

    Module.orvanPage = {
        canvasSize() {
            fitCanvas();
            return area;
        },
        displaySize() {
            return [Math.round(window.innerWidth * ratio()), Math.round(window.innerHeight * ratio())];
        },
        takeEvents(room) {
            return events.splice(0, Math.min(events.length, 4 * room));
        },
        showFrame(rgba, width, height, swapInterval) {
            paced = swapInterval !== 0;
            if (!rgba) {
                image = null;
                context.fillStyle = '#000';
                context.fillRect(0, 0, canvas.width, canvas.height);
                return;
            }
            if (!image || image.width !== width || image.height !== height) {
                canvas.width = width;
                canvas.height = height;
                image = context.createImageData(width, height);
            }
            image.data.set(rgba);
            context.putImageData(image, 0, 0);
            if (++framesShown === 1) {
                firstFrameMs = performance.now() - started;
                say(threaded ? 'Running (threads)' : 'Running (one thread)');
                console.log('orvan: first frame after ' + firstFrameMs.toFixed(0) + ' ms (' + build + ')');
            }
        },
        setCursor(shape) {
            canvas.style.cursor = cursors[shape] || 'default';
        },
        confine(on) {
            wantLock = !!on;
            if (!on && document.pointerLockElement === canvas) document.exitPointerLock();
        },
        boxBegin(text, caption, okCancel) {
            boxAnswer = 0;
            $('box-caption').textContent = caption;
            $('box-text').textContent = text;
            $('box-cancel').hidden = !okCancel;
            console.log('orvan: ' + caption + ': ' + text);
            if (params.has('boxes')) {  // tests answer boxes from the address: boxes=ok|cancel
                boxAnswer = params.get('boxes') === 'cancel' ? 2 : 1;
                return;
            }
            $('box').showModal();
        },
        boxAnswer() {
            const answer = boxAnswer;
            boxAnswer = 0;
            return answer;
        },
        shot(name) {
            // getImageData gives a copy of its own: later frames leave it as it is.
            shots[name] = context.getImageData(0, 0, canvas.width, canvas.height).data;
        },
        ended(status) {
            running = false;
            readLog();
            if (document.pointerLockElement) document.exitPointerLock();
            this.status = status;
            if (status === 0) {
                say('Ended');
                showMessage('Orvan has ended. Reload the page to start it again.', false);
            } else {
                fail('Orvan stopped with status ' + status + '.' +
                     (failures.length ? '\n\n' + failures.slice(-6).join('\n') : ''));
            }
        },
        status: null,
        // For tests and measurements.
        shots,
        surfaceCanvas: canvas,
        // A hash of where the middle of the frame is not black (the object's outline,
        // whatever the light does; clear of the console's lines at the top).
        outlineHash() {
            const w = canvas.width, h = canvas.height;
            const data = context.getImageData(w >> 2, h >> 2, w >> 1, h >> 1).data;
            let hash = 2166136261;
            for (let i = 0; i < data.length; i += 4) {
                hash = Math.imul(hash ^ (data[i] + data[i + 1] + data[i + 2] > 24 ? 1 : 0), 16777619);
            }
            return hash >>> 0;
        },
        framesShown: () => framesShown,
        firstFrameMs: () => firstFrameMs,
        build,
    };
    for (const [id, answer] of [['box-ok', 1], ['box-cancel', 2]]) {
        $(id).addEventListener('click', () => {
            $('box').close();
            boxAnswer = answer;
            canvas.focus();
        });
    }
    $('box').addEventListener('cancel', () => { boxAnswer = $('box-cancel').hidden ? 1 : 2; });

    // ---- Keys, as the SDL back end maps them ------------------------------------------
    const named = {
        Escape: 27, Enter: 13, ' ': 32, Backspace: 8, Tab: 9, Shift: 16, Control: 17, Alt: 18,
        PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39,
        ArrowDown: 40, Insert: 45, Delete: 46,
    };
    function virtualKey(e) {
        if (e.code === 'NumpadEnter') return 13;
        if (e.code === 'NumpadAdd') return 107;
        if (e.code === 'NumpadSubtract') return 109;
        if (e.code.startsWith('Numpad')) return 0;
        if (e.code === 'Equal') return 187;
        if (e.code === 'Minus') return 189;
        const key = e.key;
        if (key.length === 1) {
            const upper = key.toUpperCase();
            if (upper >= 'A' && upper <= 'Z') return upper.charCodeAt(0);
            if (key >= '0' && key <= '9') return key.charCodeAt(0);
            if (key === '=' || key === '+') return 187;
            if (key === '-') return 189;
            if (key === ' ') return 32;
        }
        const f = /^F([1-9]|1[0-2])$/.exec(key);
        if (f) return 111 + parseInt(f[1], 10);
        if (/^Key[A-Z]$/.test(e.code) && key.length !== 1) return e.code.charCodeAt(3);
        return named[key] || 0;
    }
    const pageKeys = new Set();  // F11 and Alt+Enter, from press to release: the page's own
    function toggleFullscreen() {
        if (document.fullscreenElement) document.exitFullscreen();
        else $('screen').requestFullscreen().catch((error) => console.warn('orvan: ' + error));
    }
    function onKey(e, down) {
        if ($('box').open || !running) return;
        const vk = virtualKey(e);
        if (!vk) return;
        e.preventDefault();
        if (!down) {
            if (pageKeys.delete(vk)) return;
        } else if (pageKeys.has(vk)) {
            return;
        } else if (!e.repeat && (vk === 122 || (vk === 13 && e.altKey))) {
            pageKeys.add(vk);
            toggleFullscreen();
            return;
        }
        queue(1, vk, down ? 1 : 0, (e.altKey || vk === 18 ? 1 : 0) | (e.repeat ? 2 : 0));
    }
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    $('fullscreen-button').addEventListener('click', () => { toggleFullscreen(); canvas.focus(); });
    document.addEventListener('fullscreenchange', () => setTimeout(fitCanvas, 0));

    // ---- The pointer --------------------------------------------------------------------
    // The pointer in the canvas's box, in device pixels (the back end knows where in the
    // box the picture lies).
    function canvasPoint(e) {
        const box = canvas.getBoundingClientRect();
        return [Math.floor((e.clientX - box.left) * area[0] / box.width),
                Math.floor((e.clientY - box.top) * area[1] / box.height)];
    }
    const buttonCode = [1, 3, 2];  // the browser's left, middle, right
    let buttonsDown = 0;
    canvas.addEventListener('mousedown', (e) => {
        canvas.focus();
        if (wantLock && document.pointerLockElement !== canvas && canvas.requestPointerLock) {
            canvas.requestPointerLock();
        }
        if (e.button > 2) return;
        buttonsDown |= 1 << e.button;
        const [x, y] = canvasPoint(e);
        queue(2, buttonCode[e.button], x, y);
        e.preventDefault();
    });
    window.addEventListener('mouseup', (e) => {
        if (e.button > 2 || !(buttonsDown & (1 << e.button))) return;
        buttonsDown &= ~(1 << e.button);
        const [x, y] = canvasPoint(e);
        queue(2, -buttonCode[e.button], x, y);
    });
    window.addEventListener('mousemove', (e) => {
        if (document.pointerLockElement === canvas) {
            queue(3, Math.round(e.movementX * ratio()), Math.round(e.movementY * ratio()), 0);
            return;
        }
        if (e.target !== canvas && !buttonsDown) return;
        const [x, y] = canvasPoint(e);
        queue(2, 0, x, y);
    });
    canvas.addEventListener('mouseenter', () => queue(6, 0, 0, 0));
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('focus', () => queue(4, 1, 0, 0));
    window.addEventListener('blur', () => queue(4, 0, 0, 0));
    document.addEventListener('visibilitychange', () => { if (!document.hidden) queue(7, 0, 0, 0); });
    new ResizeObserver(fitCanvas).observe(canvas);

    // ---- The key list ----------------------------------------------------------------------
    $('keys-button').addEventListener('click', async () => {
        const panel = $('keys');
        if (!panel.textContent) {
            try {
                const help = await (await fetch('keys.txt')).text();
                const from = help.indexOf('Keys in the intro');
                const to = help.indexOf('\nEnvironment:');
                panel.textContent = help.slice(from >= 0 ? from : 0, to > 0 ? to : undefined).trimEnd() +
                    '\n\nIn the page: F11 or the Fullscreen button for fullscreen;\n' +
                    'Escape gives back a locked pointer first.';
            } catch (error) {
                panel.textContent = 'H in the program shows the keys.';
            }
        }
        panel.hidden = !panel.hidden;
        canvas.focus();
    });

    // ---- Files the program writes: downloads, and error.txt to the console --------------------
    const offered = new Set();
    const failures = [];
    let logRead = 0;
    let listing = null;
    function offer(name, bytes, type) {
        const url = URL.createObjectURL(new Blob([bytes], { type }));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        link.textContent = name;
        link.title = 'Download ' + name;
        const list = $('downloads');
        list.prepend(link);
        while (list.children.length > 4) list.lastChild.remove();
        link.click();
    }
    function readLog() {
        let stat;
        try { stat = FS.stat('/error.txt'); } catch (error) { return; }
        if (stat.size < logRead) logRead = 0;  // a new run replaced the file
        if (stat.size === logRead) return;
        const text = new TextDecoder().decode(FS.readFile('/error.txt').subarray(logRead));
        const cut = text.lastIndexOf('\n') + 1;
        logRead += new TextEncoder().encode(text.slice(0, cut)).length;
        for (const line of text.slice(0, cut).split('\n').slice(0, -1)) {
            // The point editor's listing: "gNumPoints = N;" and the points after it.
            if (line.startsWith('gNumPoints = ')) listing = [line];
            else if (listing && line.startsWith('gPoints[')) listing.push(line);
            else {
                console.log('error.txt: ' + line);
                if (!/^gPoints\[/.test(line)) failures.push(line);
            }
        }
        if (listing && listing.length > 1 && listing.length === 1 + 2 * parseInt(listing[0].slice(13), 10)) {
            console.log('error.txt: ' + listing.join('\nerror.txt: '));
            offer('orvan-points.txt', listing.join('\n') + '\n', 'text/plain');
            listing = null;
        }
    }
    function takeCaptures() {
        for (const name of FS.readdir('/')) {
            if (!/^scrn\d+\.tga$/.test(name)) continue;
            const bytes = FS.readFile('/' + name);
            const key = name + ':' + bytes.length + ':' + FS.stat('/' + name).mtime.getTime();
            if (offered.has(key)) continue;
            offered.add(key);
            offer(name, bytes, 'image/x-tga');
        }
    }

    // ---- Stepping ----------------------------------------------------------------------------
    let running = false;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => step();
    function step() {
        if (!running) return;
        let goesOn = 0;
        try {
            goesOn = Module._orvan_frame();
            readLog();
            if (framesShown % 8 === 0) takeCaptures();
        } catch (error) {
            running = false;
            fail('Orvan failed: ' + error);
            return;
        }
        if (!goesOn) return;
        if (paced) requestAnimationFrame(step);
        else channel.port2.postMessage(0);  // as fast as it can, without the 4 ms of a timeout
    }

    // ---- Loading ---------------------------------------------------------------------------------
    Module.arguments = args;
    Module.canvas = canvas;
    // The drawing threads are made before the program starts (a thread made later would
    // only start once the page's thread returns to the browser): as many as it may ask
    // for, the cores (less one in the page; all of them in a scripted run) or threads=.
    Module.orvanPoolSize = Math.min(64, asked || cores);
    Module.print = (text) => console.log(text);
    Module.printErr = (text) => {
        console.warn(text);
        if (/^orvan: /.test(text)) failures.push(text);
    };
    Module.setStatus = (text) => { if (text) say(text.replace('Downloading data...', 'Loading the data')); };
    Module.onAbort = (what) => fail('Orvan stopped: ' + what);
    Module.preRun = [() => {
        if (asked) ENV.TESSRA_THREADS = String(threaded ? asked : 1);
        FS.mkdir('/user');
        for (const [, path, bytes] of fetched) FS.writeFile(path, bytes);
    }];
    Module.postRun = [() => {
        if (Module.orvanPage.status !== null) return;  // ended at once (a wrong option)
        running = true;
        say('Starting');
        canvas.focus();
        requestAnimationFrame(step);
    }];

    const fetched = [];
    say('Loading the program (' + (threaded ? 'with threads' : 'on one thread') + ')');
    Promise.all(fetches.map(async ([url, path]) => {
        const response = await fetch(url);
        if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
        fetched.push([url, path, new Uint8Array(await response.arrayBuffer())]);
    })).then(() => {
        const script = document.createElement('script');
        script.src = build + '.js';
        script.onerror = () => fail('Cannot load ' + build + '.js from the server.');
        document.body.appendChild(script);
    }, (error) => fail('Cannot load ' + error.message));
})();
