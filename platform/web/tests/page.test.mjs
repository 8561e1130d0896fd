// page.test.mjs: Orvan's page in Debian's Chromium, driven by playwright-core.
//
// Environment: CHROMIUM (the browser, found on the PATH by scripts/web.sh),
// ORVAN_WEB_BUILD (the page's folder, make web's build-web) and ORVAN_NATIVE (the native
// program, whose headless shots the page's frames must equal byte for byte).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..', '..');
const webBuild = process.env.ORVAN_WEB_BUILD || join(root, 'build-web');
const native = process.env.ORVAN_NATIVE || join(root, 'build', 'orvan');
const visitScript = readFileSync(join(here, 'visit.script'), 'utf8');

// The page served as make serve-web serves it (isolated: the build with threads), or as a
// plain static host would (the build without threads).
function serve(isolated) {
    const args = [join(root, 'scripts', 'serve_web.py'), ...(isolated ? [] : ['--no-isolation']), webBuild, '0'];
    const server = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        server.stdout.once('data', (line) => {
            const match = /http:\/\/localhost:(\d+)\//.exec(String(line));
            if (!match) reject(new Error('serve_web.py said: ' + line));
            else resolve({ server, base: `http://localhost:${match[1]}/` });
        });
        server.once('exit', (code) => reject(new Error('serve_web.py ended: ' + code)));
    });
}

// An 8-bit RGB PNG (what the headless shots are) as its RGB bytes.
function pngPixels(bytes) {
    let offset = 8, width = 0, height = 0;
    const data = [];
    while (offset < bytes.length) {
        const length = bytes.readUInt32BE(offset);
        const type = bytes.toString('latin1', offset + 4, offset + 8);
        const body = bytes.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            assert.equal(body[8], 8, 'bit depth');
            assert.equal(body[9], 2, 'colour type RGB');
            assert.equal(body[12], 0, 'not interlaced');
        } else if (type === 'IDAT') {
            data.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = 3 * width;
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i >= 3 ? out[y * stride + i - 3] : 0;
            const b = y > 0 ? out[(y - 1) * stride + i] : 0;
            const c = i >= 3 && y > 0 ? out[(y - 1) * stride + i - 3] : 0;
            let predicted = 0;
            if (filter === 1) predicted = a;
            else if (filter === 2) predicted = b;
            else if (filter === 3) predicted = (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[y * stride + i] = (line[i] + predicted) & 0xFF;
        }
    }
    return { width, height, rgb: out };
}

function sha256(bytes) {
    return createHash('sha256').update(bytes).digest('hex');
}

// The native program's shots of the visit, by name: their size and the SHA-256 of their
// RGB bytes.
function nativeShots() {
    const folder = mkdtempSync(join(tmpdir(), 'orvan-native-'));
    try {
        const script = join(here, 'visit.script');
        const run = spawnSync(native, ['--headless', '--script', script], { cwd: folder, encoding: 'utf8' });
        assert.equal(run.status, 0, 'the native run: ' + run.stderr);
        const shots = {};
        for (const file of readdirSync(join(folder, 'shots')).filter((f) => f.endsWith('.png'))) {
            const { width, height, rgb } = pngPixels(readFileSync(join(folder, 'shots', file)));
            shots[file.slice(0, -4)] = { width, height, hash: sha256(rgb) };
        }
        return shots;
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

const launchArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) launchArgs.push('--no-sandbox');  // Chromium will not start as root without it

let browser;
let expected;
before(async () => {
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM || 'chromium', args: launchArgs });
    expected = nativeShots();
});
after(async () => {
    await browser?.close();
});

async function openPage(base, query = '') {
    const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.route('**/visit.script', (route) => route.fulfill({ body: visitScript, contentType: 'text/plain' }));
    await page.goto(base + 'orvan.html' + query);
    return { page, errors };
}

// The surface canvas's pixels as the page holds them, summed up: the share of pixels of
// each kind in a rectangle (fractions of the surface).
async function share(page, test, [x0, y0, x1, y1]) {
    return page.evaluate(([source, box]) => {
        const count = new Function('r', 'g', 'b', 'return ' + source);
        const surface = Module.orvanPage.surfaceCanvas;
        const w = surface.width, h = surface.height;
        const [left, top, right, bottom] = [box[0] * w, box[1] * h, box[2] * w, box[3] * h].map(Math.floor);
        const data = surface.getContext('2d').getImageData(left, top, right - left, bottom - top).data;
        let n = 0;
        for (let i = 0; i < data.length; i += 4) if (count(data[i], data[i + 1], data[i + 2])) n++;
        return n / (data.length / 4);
    }, [test, [x0, y0, x1, y1]]);
}

async function framesAfter(page, count) {
    const start = await page.evaluate(() => Module.orvanPage.framesShown());
    await page.waitForFunction((n) => Module.orvanPage.framesShown() >= n, start + count, { timeout: 30000 });
}

for (const isolated of [true, false]) {
    const build = isolated ? 'orvan-threads' : 'orvan-single';
    describe(`the page, ${isolated ? 'cross-origin isolated (threads)' : 'on a plain host (no threads)'}`, () => {
        let served;
        before(async () => { served = await serve(isolated); });
        after(() => served?.server.kill());

        test('a scripted run gives the native program\'s frames byte for byte', async () => {
            const { page, errors } = await openPage(served.base, '?script=visit.script');
            await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.status !== null,
                                       null, { timeout: 120000 });
            assert.equal(await page.evaluate(() => Module.orvanPage.build), build);
            assert.equal(await page.evaluate(() => Module.orvanPage.status), 0);
            const shots = await page.evaluate(async () => {
                const out = {};
                for (const [name, rgba] of Object.entries(Module.orvanPage.shots)) {
                    const rgb = new Uint8Array(rgba.length / 4 * 3);
                    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
                        rgb[j] = rgba[i];
                        rgb[j + 1] = rgba[i + 1];
                        rgb[j + 2] = rgba[i + 2];
                    }
                    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
                    out[name] = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
                }
                return out;
            });
            assert.equal(Object.keys(expected).length, 12, 'the native run\'s shots');
            assert.deepEqual(Object.keys(shots).sort(), Object.keys(expected).sort());
            for (const [name, hash] of Object.entries(shots)) {
                assert.equal(hash, expected[name].hash, `${name}: the page's frame differs from the native one`);
            }
            assert.deepEqual(errors, []);
            await page.close();
        });

        test('the intro shows; space goes to the torus; H shows the help page; a drag turns it', async () => {
            const { page, errors } = await openPage(served.base);
            await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.framesShown() > 5,
                                       null, { timeout: 60000 });
            assert.equal(await page.evaluate(() => Module.orvanPage.build), build);
            assert.equal(await page.title(), 'Orvan');
            // The intro's embossed images fill the middle with their teal.
            const teal = 'g > r + 20 && b > r';
            assert.ok(await share(page, teal, [0.3, 0.3, 0.7, 0.7]) > 0.8, 'the intro is shown');

            await page.keyboard.press('Space');
            await framesAfter(page, 20);
            // The torus on black: the corners are black.
            const black = 'r + g + b < 24';
            assert.ok(await share(page, black, [0, 0.8, 0.2, 1]) > 0.95, 'the torus scene is shown');

            const green = 'g > 100 && r < 80 && b < 80';  // the help page's text
            const helpArea = [0, 0.1, 0.5, 0.7];
            const before = await share(page, green, helpArea);
            await page.keyboard.press('h');
            await framesAfter(page, 10);
            assert.ok(await share(page, green, helpArea) > before + 0.02, 'the help page is shown');
            await page.keyboard.press('h');
            await framesAfter(page, 10);

            // A click without movement stops the torus; a drag across the canvas turns it.
            const box = await page.locator('#canvas').boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
            await framesAfter(page, 2);
            await page.mouse.up();
            // The pointer's turning marker out of the way.
            await page.mouse.move(box.x + 4, box.y + 4);
            await framesAfter(page, 10);
            const still = await page.evaluate(() => Module.orvanPage.outlineHash());
            await framesAfter(page, 5);
            assert.equal(await page.evaluate(() => Module.orvanPage.outlineHash()), still, 'the torus stands still');
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
            for (let i = 1; i <= 10; i++) {
                await page.mouse.move(box.x + box.width / 2 + 12 * i, box.y + box.height / 2 + 5 * i);
                await framesAfter(page, 1);
            }
            await page.mouse.up();
            await page.mouse.move(box.x + 4, box.y + 4);
            await framesAfter(page, 5);
            assert.notEqual(await page.evaluate(() => Module.orvanPage.outlineHash()), still, 'the drag turned the torus');

            await page.keyboard.press('Escape');
            await page.waitForFunction(() => Module.orvanPage.status !== null, null, { timeout: 30000 });
            assert.equal(await page.evaluate(() => Module.orvanPage.status), 0);
            assert.deepEqual(errors, []);
            await page.close();
        });
    });
}

describe('the page around the program', () => {
    let served;
    before(async () => { served = await serve(true); });
    after(() => served?.server.kill());

    test('Enter with screencapture=N offers the captures as downloads', async () => {
        const { page, errors } = await openPage(served.base, '?screencapture=2');
        await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.framesShown() > 5,
                                   null, { timeout: 60000 });
        await page.keyboard.press('Space');
        await framesAfter(page, 10);
        const names = [];
        page.on('download', (download) => names.push(download.suggestedFilename()));
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.querySelectorAll('#downloads a').length >= 2,
                                   null, { timeout: 30000 });
        await framesAfter(page, 2);
        assert.deepEqual(names.sort(), ['scrn0000.tga', 'scrn0001.tga']);
        const sizes = await page.evaluate(() => ['scrn0000.tga', 'scrn0001.tga'].map((n) => FS.stat('/' + n).size));
        assert.deepEqual(sizes, [18 + 1024 * 768 * 3, 18 + 1024 * 768 * 3]);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the point editor\'s listing (E, then P in the intro) is offered as a download', async () => {
        const { page, errors } = await openPage(served.base);
        await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.framesShown() > 5,
                                   null, { timeout: 60000 });
        await page.keyboard.press('e');
        await framesAfter(page, 2);
        const download = page.waitForEvent('download');
        await page.keyboard.press('p');
        const file = await download;
        assert.equal(file.suggestedFilename(), 'orvan-points.txt');
        const text = readFileSync(await file.path(), 'utf8');
        const count = parseInt(/^gNumPoints = (\d+);\n/.exec(text)[1], 10);
        assert.ok(count > 2);
        assert.equal(text.split('\n').filter((line) => line.startsWith('gPoints[')).length, 2 * count);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a box is the page\'s dialog, answered while the page goes on; F11 is fullscreen', async () => {
        const { page, errors } = await openPage(served.base, '?res=123x45');
        await page.waitForSelector('#box[open]', { timeout: 60000 });
        assert.match(await page.textContent('#box-text'), /123x45 is not a cool resolution/);
        assert.equal(await page.evaluate(() => Module.orvanPage.framesShown()), 0);
        const steps = await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(1))));
        assert.equal(steps, 1, 'the page still runs its frames');
        await page.click('#box-ok');
        await page.waitForFunction(() => Module.orvanPage.framesShown() > 5, null, { timeout: 60000 });

        await page.keyboard.press('F11');
        await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 10000 });
        await page.keyboard.press('F11');
        await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 10000 });
        assert.equal(await page.evaluate(() => Module.orvanPage.status), null, 'still running');
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a browser without WebAssembly SIMD is told so', async () => {
        const page = await browser.newPage();
        await page.addInitScript(() => {
            const validate = WebAssembly.validate;
            WebAssembly.validate = (bytes) => (bytes.length === 31 ? false : validate(bytes));
        });
        await page.goto(served.base + 'orvan.html');
        await page.waitForSelector('#message:not([hidden])');
        assert.match(await page.textContent('#message'), /lacks WebAssembly SIMD/);
        assert.equal(await page.evaluate(() => typeof Module._orvan_frame), 'undefined');
        await page.close();
    });

    test('a wrong option is said on the page', async () => {
        const page = await browser.newPage();
        await page.goto(served.base + 'orvan.html?size=10x10');
        await page.waitForSelector('#message.failure');
        const text = await page.textContent('#message');
        assert.match(text, /status 2/);
        assert.match(text, /--size is WIDTHxHEIGHT/);
        await page.close();
    });
});

test('the page\'s files: favicon, key list, both builds', () => {
    for (const file of ['orvan.html', 'orvan.js', 'favicon.png', 'keys.txt', 'orvan-single.js', 'orvan-single.wasm',
                        'orvan-single.data', 'orvan-threads.js', 'orvan-threads.wasm', 'orvan-threads.worker.js',
                        'orvan-threads.data']) {
        assert.ok(readFileSync(join(webBuild, file)).length > 0, file);
    }
    assert.match(readFileSync(join(webBuild, 'keys.txt'), 'utf8'), /Keys with the torus/);
});
