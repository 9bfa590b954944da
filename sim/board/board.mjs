// Test stand-in for the controller board: a real MicroPython interpreter (the WebAssembly build
// for Node) whose REPL is reached through standard input and output. `socat` links those to a pty,
// which the program under test opens as the board's serial port.
//
//   node board.mjs --files DIR [--events FILE] [--mode ok|readonly|silent] [--hold PTY]
//
// --files   host folder that mirrors the board's flash: its files are loaded at every boot, and the
//           board's files are written back after every input chunk, so a test can read them.
// --events  file that receives one line per event: "boot", "soft-reset", "reset".
// --mode    ok (default); readonly: the flash refuses writes (a program that writes a file ends in
//           a Traceback); silent: the board reads everything and answers nothing; slow: a raw-REPL
//           program that writes a file runs (and is answered) only about 2 s after its Ctrl-D, as on
//           a board busy writing its flash; what comes meanwhile waits its turn.
// --hold    path of the pty's other end; the board keeps it open so that the program may close
//           and reopen the port without the pty going away.
//
// `import machine; machine.reset()` reboots the interpreter (files kept) with a boot banner and runs
// boot.py from the flash before the REPL starts, as every boot does; a
// Ctrl-D on an empty raw-REPL line is a soft reset, as on the board.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const { loadMicroPython } = await import(
    path.join(here, "node_modules/@micropython/micropython-webassembly-pyscript/micropython.mjs"));

const opts = { files: null, events: null, mode: "ok", hold: null };
for (let i = 2; i < process.argv.length; i += 2) {
    const key = process.argv[i].replace(/^--/, "");
    opts[key] = process.argv[i + 1];
}
if (!opts.files) {
    process.stderr.write("board.mjs: --files DIR is required\n");
    process.exit(2);
}
fs.mkdirSync(opts.files, { recursive: true });

const FLASH = "/flash";
const event = (line) => { if (opts.events) fs.appendFileSync(opts.events, line + "\n"); };
const out = (bytes) => { if (opts.mode !== "silent") process.stdout.write(bytes); };

let mp = null;
let rebooting = false;
let rawMode = false;
const lastWritten = new Map();

function loadFlash(vm) {
    vm.FS.mkdir(FLASH);
    for (const name of fs.readdirSync(opts.files)) {
        const full = path.join(opts.files, name);
        if (fs.statSync(full).isFile()) vm.FS.writeFile(`${FLASH}/${name}`, fs.readFileSync(full));
    }
    vm.FS.chdir(FLASH);
    if (opts.mode === "readonly") vm.FS.chmod(FLASH, 0o555);
}

function syncFlash() {
    if (!mp) return;
    for (const name of mp.FS.readdir(FLASH)) {
        if (name === "." || name === "..") continue;
        const stat = mp.FS.stat(`${FLASH}/${name}`);
        if (!mp.FS.isFile(stat.mode)) continue;
        const data = Buffer.from(mp.FS.readFile(`${FLASH}/${name}`));
        const previous = lastWritten.get(name);
        if (previous && previous.equals(data)) continue;
        fs.writeFileSync(path.join(opts.files, name), data);
        lastWritten.set(name, data);
    }
}

async function boot(kind) {
    rebooting = true;
    syncFlash();
    if (kind === "reset") out("\r\nets Jul 29 2019 12:21:46\r\n\r\nrst:0xc (SW_CPU_RESET),boot:0x13 (SPI_FAST_FLASH_BOOT)\r\n");
    if (kind === "soft-reset") out("MPY: soft reboot\r\n");
    const vm = await loadMicroPython({ stdout: (d) => { if (!rebooting || vm === mp) out(d); }, linebuffer: false });
    loadFlash(vm);
    vm.registerJsModule("machine", {
        reset: () => { if (!rebooting) setImmediate(() => restart("reset")); rebooting = true; },
        soft_reset: () => { if (!rebooting) setImmediate(() => restart("soft-reset")); rebooting = true; },
    });
    mp = vm;
    rebooting = false;
    event(kind);
    // As on the board, boot.py runs before the REPL starts; what it prints is boot output.
    const bootPy = `${FLASH}/boot.py`;
    try {
        if (mp.FS.analyzePath(bootPy).exists && mp.FS.isFile(mp.FS.stat(bootPy).mode))
            mp.runPython(mp.FS.readFile(bootPy, { encoding: "utf8" }));
    } catch (e) {
        out(`${e}\r\n`);
    }
    const keepRaw = kind === "soft-reset" && rawMode;
    rawMode = false;
    mp.replInit();
    if (keepRaw) await feed(0x01);
}

async function restart(kind) {
    pending.length = 0;
    await boot(kind);
}

const pending = [];
let busy = false;
let program = "";  // the raw-REPL program sent since the last Ctrl-A or Ctrl-D

async function feed(byte) {
    if (byte === 0x01) rawMode = true;
    if (byte === 0x02) rawMode = false;
    if (rawMode && byte === 0x04) {
        if (opts.mode === "slow" && /open\(.*'wb'/.test(program))
            await new Promise((resolve) => setTimeout(resolve, 2000));
        program = "";
    } else if (byte === 0x01) {
        program = "";
    } else if (rawMode) {
        program += String.fromCharCode(byte);
    }
    const result = await mp.replProcessCharWithAsyncify(byte);
    if (result && !rebooting) await restart("soft-reset");
}

async function pump() {
    if (busy) return;
    busy = true;
    try {
        while (pending.length) {
            const byte = pending.shift();
            if (rebooting) continue;  // a board that is restarting loses what it is sent
            await feed(byte);
        }
        syncFlash();
    } finally {
        busy = false;
    }
}

if (opts.hold) {
    // Keep the pty's other end open: closing the port in the program must not end the link.
    try { fs.openSync(opts.hold, fs.constants.O_RDWR | fs.constants.O_NOCTTY); } catch (e) { /* not there yet */ }
}

await boot("boot");
process.stdin.on("data", (chunk) => {
    for (const b of chunk) pending.push(b);
    pump();
});
process.stdin.on("end", () => { syncFlash(); process.exit(0); });
