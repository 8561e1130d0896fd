// web_bench.mjs: frames/s of the page in Debian's Chromium against the native program, for
// the torus scene as it starts, with and without threads, and the page's start-up time.
//
// usage: node bench/web_bench.mjs [build-web] [build/orvan]     (after make test-web, which
// installs playwright-core into platform/web/tests/)
// Both run the same script on the virtual clock, as fast as they can (no display pacing);
// each figure is the median of the program's --stats lines, the first one left out.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

const { chromium } = createRequire(new URL('../platform/web/tests/package.json', import.meta.url))('playwright-core');

const webBuild = process.argv[2] || 'build-web';
const native = resolve(process.argv[3] || 'build/orvan');
const script = '2 keydown 32\n3 keyup 32\n1500 keydown 27\n1501 keyup 27\n';
const folder = mkdtempSync(join(tmpdir(), 'orvan-bench-'));
writeFileSync(join(folder, 'bench.script'), script);

function median(lines) {
    const rates = lines.map((l) => parseFloat(/([\d.]+) frames\/s/.exec(l)[1])).slice(1).sort((a, b) => a - b);
    return rates.length ? rates[rates.length >> 1] : NaN;
}

function nativeRate(size, threads, simd) {
    const run = spawnSync(native, ['--headless', '--stats', '--size', size, '--script', 'bench.script'],
                          { cwd: folder, encoding: 'utf8', env: { ...process.env, TESSRA_THREADS: String(threads), TESSRA_SIMD: simd } });
    return median(run.stderr.split('\n').filter((l) => l.includes('frames/s')));
}

function serve(isolated) {
    const server = spawn('python3', ['scripts/serve_web.py', ...(isolated ? [] : ['--no-isolation']), webBuild, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve) => server.stdout.once('data', (line) =>
        resolve({ server, base: `http://localhost:${/localhost:(\d+)/.exec(String(line))[1]}/` })));
}

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const chromiumPath = process.env.CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).stdout.trim();
const browser = await chromium.launch({ executablePath: chromiumPath, args });

async function pageRate(base, size, threads) {
    const page = await browser.newPage({ viewport: { width: 1024, height: 800 } });
    const lines = [];
    page.on('console', (m) => { if (m.text().includes('frames/s')) lines.push(m.text()); });
    await page.route('**/bench.script', (route) => route.fulfill({ body: script }));
    await page.goto(`${base}orvan.html?script=bench.script&stats&size=${size}${threads ? '&threads=' + threads : ''}`);
    await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.status !== null, null, { timeout: 300000 });
    await page.close();
    return median(lines);
}

async function firstFrame(base) {
    const times = [];
    for (let i = 0; i < 5; i++) {
        const page = await browser.newPage();
        await page.goto(base + 'orvan.html');
        await page.waitForFunction(() => Module.orvanPage && Module.orvanPage.framesShown() > 0, null, { timeout: 60000 });
        times.push(await page.evaluate(() => Module.orvanPage.firstFrameMs()));
        await page.close();
    }
    return times.sort((a, b) => a - b)[2];
}

const isolated = await serve(true);
const plain = await serve(false);
for (const size of ['1024x768', '1920x1080']) {
    for (const simd of ['sse2', 'avx2']) {
        for (const threads of [1, 2, 4]) {
            console.log(`native ${simd} ${size} ${threads} thread(s): ${nativeRate(size, threads, simd).toFixed(1)} frames/s`);
        }
    }
    for (const threads of [1, 2, 4]) {
        console.log(`page, threads build ${size} ${threads} thread(s): ${(await pageRate(isolated.base, size, threads)).toFixed(1)} frames/s`);
    }
    console.log(`page, build without threads ${size}: ${(await pageRate(plain.base, size, 0)).toFixed(1)} frames/s`);
}
console.log(`first intro frame (median of 5), threads build: ${(await firstFrame(isolated.base)).toFixed(0)} ms`);
console.log(`first intro frame (median of 5), build without threads: ${(await firstFrame(plain.base)).toFixed(0)} ms`);
await browser.close();
isolated.server.kill();
plain.server.kill();
