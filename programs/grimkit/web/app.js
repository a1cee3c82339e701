// grimkit serve's page: a tree of the served files on the left, the picked
// entry on the right. Everything comes from this server's /api/ (see
// docs/serve.md); every name from a game file is put in as text
// (textContent), never as markup.
'use strict';

const ROW = 22;          // the height of one tree row, in CSS pixels
const PAGE = 4000;       // entries fetched per request of a listing
const view = { sound: null, image: null };  // what is shown, for a look from the console
window.grimkitView = view;

const $ = (id) => document.getElementById(id);
const tree = $('tree');
const space = $('tree-space');
const viewPane = $('view');

function element(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') node.textContent = value;
    else if (key === 'class') node.className = value;
    else node[key] = value;
  }
  for (const child of children) node.append(child);
  return node;
}

async function getJson(url) {
  const response = await fetch(url, { credentials: 'same-origin' });
  const json = await response.json();
  if (!response.ok) throw new Error(json.error || response.statusText);
  return json;
}

async function getBytes(url) {
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) {
    let message = response.statusText;
    try { message = (await response.json()).error; } catch (e) { /* not JSON */ }
    throw new Error(message);
  }
  return response.arrayBuffer();
}

function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KiB';
  return (bytes / 1048576).toFixed(1) + ' MiB';
}

// ---- The tree ----------------------------------------------------------

const files = [];        // the top nodes, one per served file
const selected = new Set();  // "F E" of every ticked entry
let rows = [];           // the nodes shown, in order
let focus = 0;           // the focused row
let lastTicked = -1;     // the row a shift-click ticks from
let searchResults = null;  // the nodes the search found (null: no search)

function makeNode(props) {
  return Object.assign({ depth: 0, children: null, open: false, expandable: false, checkable: false,
                         e: null, i: null, meta: '', damaged: false }, props);
}

function entryKey(node) { return node.f + ' ' + node.e; }

function flatten() {
  if (searchResults) { rows = searchResults; return; }
  rows = [];
  const walk = (node) => {
    rows.push(node);
    if (node.open && node.children) for (const child of node.children) walk(child);
  };
  for (const file of files) walk(file);
}

function render() {
  space.style.height = rows.length * ROW + 'px';
  const first = Math.max(0, Math.floor(tree.scrollTop / ROW) - 5);
  const last = Math.min(rows.length, first + Math.ceil(tree.clientHeight / ROW) + 10);
  const fragment = document.createDocumentFragment();
  for (let r = first; r < last; ++r) fragment.append(rowElement(rows[r], r));
  space.replaceChildren(fragment);
}

function rowElement(node, r) {
  const row = element('div', { class: 'row' + (r === focus ? ' focus' : '') + (node.damaged ? ' damaged' : '') });
  row.style.top = r * ROW + 'px';
  row.style.paddingLeft = (4 + (searchResults ? 0 : node.depth) * 14) + 'px';
  row.setAttribute('role', 'treeitem');
  row.dataset.row = r;
  if (node.checkable) {
    const box = element('input', { type: 'checkbox', checked: selected.has(entryKey(node)) });
    box.addEventListener('click', (event) => { event.stopPropagation(); tick(r, box.checked, event.shiftKey); });
    row.append(box);
  }
  const twist = element('span', { class: 'twist', text: node.expandable ? (node.open ? '▾' : '▸') : '' });
  twist.addEventListener('click', (event) => { event.stopPropagation(); focusRow(r, false); toggle(node); });
  row.append(twist, element('span', { class: 'name', text: searchResults ? node.fullName : node.label }),
             element('span', { class: 'meta', text: node.meta }));
  row.addEventListener('click', () => { focusRow(r, true); tree.focus(); });
  return row;
}

function tick(r, on, range) {
  const from = range && lastTicked >= 0 ? Math.min(lastTicked, r) : r;
  const to = range && lastTicked >= 0 ? Math.max(lastTicked, r) : r;
  for (let k = from; k <= to; ++k) {
    if (!rows[k].checkable) continue;
    if (on) selected.add(entryKey(rows[k])); else selected.delete(entryKey(rows[k]));
  }
  lastTicked = r;
  selectionChanged();
}

function selectionChanged() {
  $('selected-count').textContent = selected.size + ' selected';
  $('extract').disabled = selected.size === 0;
  render();
}

function focusRow(r, show) {
  if (r < 0 || r >= rows.length) return;
  focus = r;
  const top = r * ROW;
  if (top < tree.scrollTop) tree.scrollTop = top;
  else if (top + ROW > tree.scrollTop + tree.clientHeight) tree.scrollTop = top + ROW - tree.clientHeight;
  render();
  if (show) showNode(rows[r], true);
}

async function toggle(node) {
  if (!node.expandable) return;
  if (!node.open && node.children === null) await loadChildren(node);
  node.open = !node.open && node.children !== null && node.children.length > 0;
  if (node.children && node.children.length === 0) node.expandable = false;
  flatten();
  render();
}

async function loadChildren(node) {
  try {
    if (node.kind === 'file') await loadFile(node);
    else if (node.kind === 'entry') await loadEntryContent(node);
  } catch (error) {
    node.children = [];
    node.damaged = true;
    node.meta = error.message;
  }
}

// The whole listing of a file, page by page, made into its nodes.
async function loadFile(node) {
  if (node.children !== null) return;
  const entries = [];
  let listing = null;
  for (let start = 0; ; start += PAGE) {
    const page = await getJson(`/api/files/${node.f}?start=${start}&count=${PAGE}`);
    listing = page.file;
    const part = listing.entries || listing.images || [];
    entries.push(...part);
    if (entries.length >= page.total || part.length === 0) break;
  }
  node.listing = listing;
  node.children = [];
  const base = `/api/files/${node.f}`;
  if (listing.kind === 'archive') archiveNodes(node, entries);
  else if (listing.kind === 'bank') entries.forEach((entry, e) => node.children.push(soundNode(node, base, e, entry, e, node.depth + 1)));
  else entries.forEach((entry, e) => node.children.push(imageNode(node, base, e, entry, e, node.depth + 1)));
  for (const child of node.children) child.checkable = true;
}

function archiveNodes(fileNode, entries) {
  const folders = new Map([['', fileNode]]);
  entries.forEach((entry, e) => {
    const path = entry.path;
    const trimmed = path.endsWith('/') ? path.slice(0, -1) : path;
    const cut = trimmed.lastIndexOf('/');
    // A damaged entry's stored name may hold a "/" of its own: below no
    // folder of the listing, it is shown whole.
    const known = folders.get(cut < 0 ? '' : trimmed.slice(0, cut));
    const parent = known || fileNode;
    const name = known ? trimmed.slice(cut + 1) : trimmed;
    const folder = entry.type === 'folder';
    const node = makeNode({ kind: folder ? 'folder' : 'entry', f: fileNode.f, e, label: folder ? name + '/' : name,
                            fullName: fileNode.label + ': ' + path, path, entry, depth: parent.depth + 1,
                            checkable: true, damaged: !!entry.error, file: fileNode,
                            base: `/api/files/${fileNode.f}/entries/${e}` });
    if (folder) { node.children = []; node.expandable = true; folders.set(trimmed, node); }
    else {
      node.meta = entry.error ? 'damaged' : sizeText(entry.size) + (entry.method === 'refpack' ? ' refpack' : '');
      node.expandable = /\.(ssh|fsh|sdt)$/i.test(name);
    }
    if (folder && !entry.error) node.meta = '';
    (parent.children || (parent.children = [])).push(node);
  });
  for (const folder of folders.values()) if (folder.kind === 'folder') folder.meta = folder.children.length + ' entries';
}

// How a search result names a node: its file, then its path in there.
function resultName(parent, name) {
  return parent.kind === 'file' ? parent.label + ': ' + name : parent.fullName + ' / ' + name;
}

function imageNode(parent, base, i, entry, e, depth) {
  const name = entry.error ? 'image ' + i : `image ${i}  ${entry.tag}`;
  return makeNode({ kind: 'image', f: parent.f, e, i, base, entry, depth, label: name,
                    fullName: resultName(parent, name),
                    path: name, damaged: !!entry.error, file: parent.file || parent,
                    meta: entry.error ? 'damaged' : `${entry.pixel_type}-bit ${entry.width}×${entry.height}` });
}

function soundNode(parent, base, i, entry, e, depth) {
  return makeNode({ kind: 'sound', f: parent.f, e, i, base, entry, depth, label: entry.name,
                    fullName: resultName(parent, entry.name), path: entry.name,
                    damaged: !!entry.error, file: parent.file || parent,
                    meta: entry.error ? 'damaged' : `${entry.format} ${entry.rate} Hz` });
}

// An archive entry that holds a texture or a bank: its images or sounds.
async function loadEntryContent(node) {
  if (node.children !== null) return;
  const info = await getJson(node.base);
  node.content = info.content || null;
  node.note = info.note || '';
  node.children = [];
  if (!info.content || (info.content.kind !== 'texture' && info.content.kind !== 'bank')) return;
  const list = info.content.images || info.content.entries || [];
  list.forEach((entry, i) => node.children.push(info.content.kind === 'bank'
    ? soundNode(node, node.base, i, entry, node.e, node.depth + 1)
    : imageNode(node, node.base, i, entry, node.e, node.depth + 1)));
  node.expandable = node.children.length > 0;
}

async function start() {
  const list = await getJson('/api/files');
  for (const file of list.files) {
    files.push(makeNode({ kind: 'file', f: file.index, label: file.path, fullName: file.path, path: file.path,
                          expandable: !file.error, damaged: !!file.error, file: null,
                          meta: `${file.kind} · ${file.count} · ${sizeText(file.bytes)}`, summary: file }));
  }
  if (files.length === 1) { await loadFile(files[0]); files[0].open = true; }
  flatten();
  render();
  performance.mark('grimkit-tree-drawn');
  // The frame after the next begins once the first one is painted.
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('grimkit-tree-painted')));
  await restoreFromUrl();
  document.body.dataset.ready = '1';
}

// ---- Keys, search, the URL -----------------------------------------------

tree.addEventListener('scroll', render);
window.addEventListener('resize', render);
tree.addEventListener('keydown', async (event) => {
  const node = rows[focus];
  const page = Math.max(1, Math.floor(tree.clientHeight / ROW) - 1);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
  if (event.key in moves) focusRow(Math.max(0, Math.min(rows.length - 1, focus + moves[event.key])), true);
  else if (event.key === 'Home') focusRow(0, true);
  else if (event.key === 'End') focusRow(rows.length - 1, true);
  else if (event.key === 'ArrowRight' && node) { if (!node.open) await toggle(node); else focusRow(focus + 1, true); }
  else if (event.key === 'ArrowLeft' && node) {
    if (node.open) await toggle(node);
    else { const up = rows.lastIndexOf(parentOf(node), focus); if (up >= 0) focusRow(up, true); }
  } else if (event.key === ' ' && node && node.checkable) tick(focus, !selected.has(entryKey(node)), event.shiftKey);
  else if (event.key === 'Enter' && node) showNode(node, true);
  else return;
  event.preventDefault();
});

function parentOf(node) {
  for (let r = rows.indexOf(node) - 1; r >= 0; --r) if (rows[r].depth < node.depth) return rows[r];
  return null;
}

// The patterns of grimkit extract -i: "?", "*", "**", "[...]" and "\c".
function globSource(pattern) {
  let source = '';
  for (let k = 0; k < pattern.length; ++k) {
    const c = pattern[k];
    if (c === '*' && pattern[k + 1] === '*') {
      if (pattern[k + 2] === '/') { source += '(?:.*/)?'; k += 2; } else { source += '.*'; k += 1; }
    } else if (c === '*') source += '[^/]*';
    else if (c === '?') source += '[^/]';
    else if (c === '\\' && k + 1 < pattern.length) source += escapeRegex(pattern[++k]);
    else if (c === '[' && pattern.indexOf(']', k + 2) > 0) {
      let end = k + 1;
      let set = '';
      if (pattern[end] === '!' || pattern[end] === '^') { set += '^'; ++end; }
      if (pattern[end] === ']') { set += '\\]'; ++end; }
      while (end < pattern.length && pattern[end] !== ']') {
        const m = pattern[end];
        set += m === '\\' || m === '^' || m === '[' ? '\\' + m : m;
        ++end;
      }
      source += '(?!/)[' + set + ']';
      k = end;
    } else source += escapeRegex(c);
  }
  return source;
}
function escapeRegex(c) { return c.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&'); }

// A matcher for the search box: a plain word is looked for anywhere in a
// path (any case); a pattern selects as -i does.
function searchMatcher(query) {
  if (!/[*?[\\/]/.test(query)) {
    const word = query.toLowerCase();
    return (path) => path.toLowerCase().includes(word);
  }
  let pattern = query;
  const foldersOnly = pattern.endsWith('/');
  if (foldersOnly) pattern = pattern.slice(0, -1);
  const anchored = pattern.includes('/');
  if (pattern.startsWith('/')) pattern = pattern.slice(1);
  let regex;
  try { regex = new RegExp('^' + globSource(pattern) + '$'); } catch (e) { return () => false; }
  return (path, folder) => {
    const parts = (path.endsWith('/') ? path.slice(0, -1) : path).split('/');
    for (let n = parts.length; n >= 1; --n) {
      const isFolder = n < parts.length || folder;
      if (foldersOnly && !isFolder) continue;
      if (anchored ? regex.test(parts.slice(0, n).join('/')) : regex.test(parts[n - 1])) return true;
    }
    return false;
  };
}

let searchSerial = 0;
$('search').addEventListener('input', async () => {
  const query = $('search').value;
  const serial = ++searchSerial;
  if (query === '') { searchResults = null; $('select-found').disabled = true; flatten(); render(); return; }
  for (const file of files) if (file.children === null && !file.damaged) await loadChildren(file);
  if (serial !== searchSerial) return;
  const match = searchMatcher(query);
  const found = [];
  const walk = (node) => {
    for (const child of node.children || []) {
      if (child.checkable && match(child.path, child.kind === 'folder')) found.push(child);
      walk(child);
    }
  };
  for (const file of files) walk(file);
  searchResults = found;
  $('select-found').disabled = found.length === 0;
  focus = 0;
  tree.scrollTop = 0;
  flatten();
  render();
});
$('select-found').addEventListener('click', () => {
  for (const node of searchResults || []) selected.add(entryKey(node));
  selectionChanged();
});

function nodeAddress(node) {
  const parts = [`f=${node.f}`];
  if (node.e !== null) parts.push(`e=${node.e}`);
  if (node.i !== null && node.file && node.file.listing && node.file.listing.kind === 'archive') parts.push(`i=${node.i}`);
  return '#' + parts.join('&');
}

async function restoreFromUrl() {
  const address = new URLSearchParams(location.hash.slice(1));
  if (!address.has('f')) { viewPane.replaceChildren(element('p', { class: 'hint', text: 'Pick a file or an entry on the left.' })); return; }
  const file = files.find((node) => node.f === Number(address.get('f')));
  if (!file) return;
  let node = file;
  if (address.has('e')) {
    await loadChildren(file);
    const e = Number(address.get('e'));
    node = findNode(file, (n) => n.e === e && n.f === file.f) || file;
    if (address.has('i') && node.kind === 'entry') {
      await loadEntryContent(node);
      node = (node.children || [])[Number(address.get('i'))] || node;
    }
  }
  if (searchResults) { $('search').value = ''; searchResults = null; }
  for (let up = ancestors(node); up.length; up.pop()) { const a = up[up.length - 1]; a.open = true; }
  flatten();
  const r = rows.indexOf(node);
  if (r >= 0) focusRow(r, false);
  await showNode(node, false);
}

function findNode(root, test) {
  for (const child of root.children || []) {
    if (test(child)) return child;
    const deeper = findNode(child, test);
    if (deeper) return deeper;
  }
  return null;
}

function ancestors(node) {
  const chain = [];
  const search = (current, path) => {
    if (current === node) { chain.push(...path); return true; }
    for (const child of current.children || []) if (search(child, [...path, current])) return true;
    return false;
  };
  for (const file of files) if (search(file, [])) break;
  return chain;
}

window.addEventListener('popstate', () => restoreFromUrl());

// ---- The view ----------------------------------------------------------

let showSerial = 0;
async function showNode(node, remember) {
  const serial = ++showSerial;
  stopSound();
  if (remember && location.hash !== nodeAddress(node)) history.pushState(null, '', nodeAddress(node));
  const title = element('h2', { text: node.fullName || node.label });
  viewPane.replaceChildren(title);
  view.image = null;
  view.sound = null;
  view.node = { f: node.f, e: node.e, i: node.i, kind: node.kind };
  try {
    if (node.kind === 'image') await showImage(node, serial);
    else if (node.kind === 'sound') await showSound(node, serial);
    else if (node.kind === 'entry') await showEntry(node, serial);
    else if (node.kind === 'folder') viewPane.append(element('p', { class: 'facts', text: `folder · ${node.children.length} entries` }));
    else showFile(node);
  } catch (error) {
    if (serial === showSerial) viewPane.append(element('p', { class: 'error', text: error.message }));
  }
  if (serial === showSerial) viewPane.dataset.shown = nodeAddress(node);
}

function showFile(node) {
  const s = node.summary;
  viewPane.append(element('p', { class: 'facts', text: `${s.kind} · ${s.count} entries · ${sizeText(s.bytes)}` + (s.error ? ' · ' + s.error : '') }),
                  downloadLink(`/api/files/${node.f}/raw`, 'Download the file'));
}

function downloadLink(url, text) {
  const sep = url.includes('?') ? '&' : '?';
  return element('a', { href: url + sep + 'download=1', text, class: 'download' });
}

async function showEntry(node, serial) {
  const entry = node.entry;
  const ratio = entry.size ? ` · ${(100 * entry.stored / entry.size).toFixed(1)} % of its size stored` : '';
  viewPane.append(element('p', { class: 'facts', text: entry.error ? entry.error : `${sizeText(entry.size)} · stored ${sizeText(entry.stored)} · ${entry.method}${ratio}` }));
  if (entry.error) return;
  viewPane.append(element('div', { class: 'tools' }, [downloadLink(node.base + '/raw', 'Download raw')]));
  // Whatever its name, what the entry holds: a texture or a bank opens in
  // the tree, an archive is only listed (the server's note says so).
  if (node.children === null) {
    await loadEntryContent(node);
    if (serial !== showSerial) return;
    flatten();
    render();
  }
  if (node.content && node.content.kind === 'archive') {
    viewPane.append(element('p', { class: 'note', text: `It holds an archive of ${(node.content.entries || []).length} entries: ${node.note}.` }));
  } else if (node.content) {
    viewPane.append(element('p', { text: `It holds a ${node.content.kind} of ${node.children.length} ${node.content.kind === 'bank' ? 'sounds' : 'images'}: open it in the tree.` }));
  }
  const bytes = new Uint8Array(await getBytes(node.base + '/head'));
  if (serial !== showSerial) return;
  const textLike = bytes.length > 0 && bytes.every((b) => b === 9 || b === 10 || b === 13 || (b >= 32 && b !== 127));
  const hex = element('pre', { class: 'hex', text: hexDump(bytes) });
  const text = element('pre', { class: 'text', text: new TextDecoder('utf-8').decode(bytes) });
  const mode = element('select', {}, [element('option', { value: 'hex', text: 'Hex' }), element('option', { value: 'text', text: 'Text' })]);
  mode.value = textLike ? 'text' : 'hex';
  const swap = () => { hex.hidden = mode.value !== 'hex'; text.hidden = mode.value !== 'text'; };
  mode.addEventListener('change', swap);
  swap();
  viewPane.append(element('div', { class: 'tools' }, [element('label', { text: 'View ' }, [mode]),
                  element('span', { class: 'facts', text: `the first ${bytes.length} bytes` })]), hex, text);
}

function hexDump(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    const hex = Array.from(row, (b) => b.toString(16).padStart(2, '0')).join(' ').padEnd(47, ' ');
    const text = Array.from(row, (b) => (b >= 32 && b < 127 ? String.fromCharCode(b) : '.')).join('');
    lines.push(at.toString(16).padStart(8, '0') + '  ' + hex + '  ' + text);
  }
  return lines.join('\n');
}

// A texture image: drawn from the server's PNG, zoomed with hard edges.
async function showImage(node, serial) {
  const entry = node.entry;
  const url = `${node.base}/images/${node.i}`;
  viewPane.append(element('p', { class: 'facts', text: entry.error ? entry.error :
    `tag ${entry.tag} · ${entry.pixel_type}-bit · ${entry.width}×${entry.height}` + (entry.palette_colours ? ` · ${entry.palette_colours} colours` : '') }));
  if (entry.error) return;
  const blob = new Blob([await getBytes(url + '.png')], { type: 'image/png' });
  const bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  if (serial !== showSerial) return;
  const canvas = element('canvas', { class: 'picture', id: 'picture', width: bitmap.width, height: bitmap.height });
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const original = context.getImageData(0, 0, bitmap.width, bitmap.height);
  let indices = null;
  let colours = null;
  if (entry.palette_colours) {
    indices = new Uint8Array(await getBytes(url + '.indices'));
    colours = (await getJson(url + '.palette')).colours;
  }
  if (serial !== showSerial) return;
  view.image = { width: bitmap.width, height: bitmap.height, canvas };
  const stage = element('div', { class: 'stage checker' }, [canvas]);
  const zoom = element('select', { id: 'zoom' }, [element('option', { value: 'fit', text: 'Fit' }),
    ...[1, 2, 4, 8, 16].map((z) => element('option', { value: String(z), text: z + '×' }))]);
  zoom.value = 'fit';
  const alpha = element('input', { type: 'checkbox', id: 'alpha-only' });
  const pointer = element('div', { id: 'pointer', text: ' ' });
  let scale = 1;
  const applyZoom = () => {
    if (zoom.value === 'fit') {
      const room = Math.max(64, viewPane.clientWidth - 40);
      scale = Math.min(16, room / bitmap.width, Math.max(64, window.innerHeight * 0.65) / bitmap.height);
    } else scale = Number(zoom.value);
    canvas.style.width = bitmap.width * scale + 'px';
    canvas.style.height = bitmap.height * scale + 'px';
  };
  zoom.addEventListener('change', applyZoom);
  alpha.addEventListener('change', () => {
    if (!alpha.checked) { context.putImageData(original, 0, 0); return; }
    const grey = new ImageData(bitmap.width, bitmap.height);
    for (let k = 0; k < grey.data.length; k += 4) {
      const a = original.data[k + 3];
      grey.data[k] = grey.data[k + 1] = grey.data[k + 2] = a;
      grey.data[k + 3] = 255;
    }
    context.putImageData(grey, 0, 0);
  });
  canvas.addEventListener('mousemove', (event) => {
    const x = Math.floor(event.offsetX / scale);
    const y = Math.floor(event.offsetY / scale);
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return;
    // A paletted pixel's colour is its palette entry, exactly; a truecolor
    // one is the canvas's, which keeps a translucent colour premultiplied.
    const index = indices ? indices[y * bitmap.width + x] : null;
    const at = 4 * (y * bitmap.width + x);
    const rgba = index !== null && colours[index] ? colours[index] : original.data.slice(at, at + 4);
    pointer.textContent = `x ${x}  y ${y}  RGBA ${rgba[0]} ${rgba[1]} ${rgba[2]} ${rgba[3]}` +
                          (index !== null ? `  index ${index}` : '');
  });
  viewPane.append(element('div', { class: 'tools' }, [element('label', { text: 'Zoom ' }, [zoom]),
    element('label', {}, [alpha, ' alpha alone']), downloadLink(url + '.png', 'Download PNG')]), stage, pointer);
  if (colours) {
    const swatches = element('div', { class: 'swatches', id: 'swatches' });
    colours.forEach(([r, g, b, a], k) => {
      const swatch = element('div', { class: 'swatch', title: `${k}: ${r} ${g} ${b} ${a}` });
      swatch.style.background = `rgba(${r}, ${g}, ${b}, ${a / 255})`;
      swatches.append(swatch);
    });
    viewPane.append(element('p', { class: 'facts', text: 'Palette' }), swatches);
  }
  applyZoom();
}

// ---- Sounds ------------------------------------------------------------

let playing = null;  // { context, source, started, offset }

function stopSound() {
  if (playing) { try { playing.source.stop(); } catch (e) { /* not started */ } playing = null; }
}

// The loop of a WAV file's smpl chunk, first sample and the one after the
// last, or null.
function wavLoop(bytes) {
  const data = new DataView(bytes);
  for (let at = 12; at + 8 <= data.byteLength;) {
    const id = String.fromCharCode(data.getUint8(at), data.getUint8(at + 1), data.getUint8(at + 2), data.getUint8(at + 3));
    const size = data.getUint32(at + 4, true);
    if (id === 'smpl' && size >= 52 && at + 8 + 52 <= data.byteLength && data.getUint32(at + 8 + 28, true) > 0)
      return { start: data.getUint32(at + 8 + 44, true), end: data.getUint32(at + 8 + 48, true) + 1 };
    at += 8 + size + (size & 1);
  }
  return null;
}

// Decodes a WAV file at its own rate, so the buffer holds its samples as they are.
async function decodeSound(bytes, rate) {
  const context = new AudioContext({ sampleRate: rate });
  const buffer = await context.decodeAudioData(bytes.slice(0));
  return { context, buffer, loop: wavLoop(bytes) };
}

async function showSound(node, serial) {
  const entry = node.entry;
  const url = `${node.base}/sounds/${node.i}`;
  const duration = entry.samples != null && entry.rate ? (entry.samples / (entry.format === 'mp2' ? 1 : entry.rate)) : null;
  viewPane.append(element('p', { class: 'facts', text: entry.error ? entry.error :
    `${entry.format} · ${entry.rate} Hz · ${entry.samples ?? '?'} samples` +
    (entry.format === 'vag' && duration != null ? ` · ${duration.toFixed(3)} s` : '') +
    (entry.loop ? ` · loop ${entry.loop.start}–${entry.loop.end}` : ' · no loop') }));
  if (entry.error) return;
  if (entry.format !== 'vag') {
    viewPane.append(element('audio', { controls: true, src: url + '.raw' }), element('div', { class: 'tools' }, [downloadLink(url + '.raw', 'Download MP2')]));
    return;
  }
  const bytes = await getBytes(url + '.wav');
  const sound = await decodeSound(bytes, entry.rate);
  if (serial !== showSerial) { sound.context.close(); return; }
  const samples = sound.buffer.getChannelData(0);
  view.sound = { rate: sound.buffer.sampleRate, length: sound.buffer.length, loop: sound.loop, buffer: sound.buffer,
                 loopStart: sound.loop ? sound.loop.start / sound.buffer.sampleRate : null,
                 loopEnd: sound.loop ? sound.loop.end / sound.buffer.sampleRate : null, samples };
  const wave = element('canvas', { class: 'wave', id: 'wave', width: 900, height: 140 });
  const loopBox = element('input', { type: 'checkbox', id: 'loop', checked: !!sound.loop, disabled: !sound.loop });
  const play = element('button', { type: 'button', id: 'play', text: 'Play' });
  const stop = element('button', { type: 'button', id: 'stop', text: 'Stop' });
  const position = element('span', { id: 'position', text: '0.000 s' });
  const startAt = (offset) => {
    stopSound();
    const source = sound.context.createBufferSource();
    source.buffer = sound.buffer;
    source.loop = loopBox.checked && !!sound.loop;
    if (sound.loop) { source.loopStart = view.sound.loopStart; source.loopEnd = view.sound.loopEnd; }
    source.connect(sound.context.destination);
    sound.context.resume();
    source.start(0, offset);
    playing = { context: sound.context, source, started: sound.context.currentTime, offset, loop: source.loop };
    source.onended = () => { if (playing && playing.source === source) playing = null; };
    view.sound.source = source;
    view.sound.playedFrom = offset;
    animate();
  };
  const timeNow = () => {
    if (!playing) return 0;
    let t = playing.offset + sound.context.currentTime - playing.started;
    if (playing.loop && t > view.sound.loopEnd) t = view.sound.loopStart + (t - view.sound.loopEnd) % (view.sound.loopEnd - view.sound.loopStart);
    return Math.min(t, sound.buffer.duration);
  };
  const animate = () => {
    drawWave(wave, samples, sound.loop, playing ? timeNow() * sound.buffer.sampleRate : null);
    position.textContent = timeNow().toFixed(3) + ' s';
    if (playing && wave.isConnected) requestAnimationFrame(animate);
  };
  play.addEventListener('click', () => startAt(0));
  stop.addEventListener('click', () => { stopSound(); animate(); });
  loopBox.addEventListener('change', () => { if (playing) playing.source.loop = playing.loop = loopBox.checked; });
  wave.addEventListener('click', (event) => {
    const fraction = event.offsetX / wave.clientWidth;
    startAt(Math.max(0, Math.min(1, fraction)) * sound.buffer.duration);
  });
  viewPane.append(element('div', { class: 'tools' }, [play, stop, element('label', {}, [loopBox, ' loop']), position,
                  downloadLink(url + '.wav', 'Download WAV'), downloadLink(url + '.raw', 'Download .vag')]), wave);
  drawWave(wave, samples, sound.loop, null);
}

function drawWave(canvas, samples, loop, at) {
  const context = canvas.getContext('2d');
  const { width, height } = canvas;
  context.clearRect(0, 0, width, height);
  const perColumn = samples.length / width;
  if (loop) {
    context.fillStyle = '#e6f0d8';
    context.fillRect(loop.start / perColumn, 0, (loop.end - loop.start) / perColumn, height);
  }
  context.strokeStyle = '#2b5797';
  context.beginPath();
  for (let x = 0; x < width; ++x) {
    let low = 1;
    let high = -1;
    const end = Math.min(samples.length, Math.floor((x + 1) * perColumn) + 1);
    for (let k = Math.floor(x * perColumn); k < end; ++k) { low = Math.min(low, samples[k]); high = Math.max(high, samples[k]); }
    if (low > high) continue;
    context.moveTo(x + 0.5, (1 - high) * height / 2);
    context.lineTo(x + 0.5, (1 - low) * height / 2 + 1);
  }
  context.stroke();
  if (at !== null) {
    context.fillStyle = '#c00';
    context.fillRect(at / perColumn, 0, 1, height);
  }
}

// ---- Extract selected ------------------------------------------------------

$('extract').addEventListener('click', async () => {
  const byFile = new Map();
  for (const key of selected) {
    const [f, e] = key.split(' ');
    if (!byFile.has(f)) byFile.set(f, []);
    byFile.get(f).push(Number(e));
  }
  const body = Array.from(byFile, ([f, list]) => f + ' ' + list.sort((a, b) => a - b).join(' ')).join('\n');
  const progress = $('extract-progress');
  $('extract').disabled = true;
  try {
    const response = await fetch('/api/extract', { method: 'POST', body, credentials: 'same-origin', headers: { 'Content-Type': 'text/plain' } });
    const json = await response.json();
    if (!response.ok) throw new Error(json.error);
    for (;;) {
      const state = await getJson('/api/extract');
      progress.textContent = `${state.written} files written (${state.entries} entries asked)` + (state.running ? '…' : state.status === 0 ? ', done' : ', with errors');
      progress.title = state.messages.join('\n');
      if (!state.running) { progress.dataset.done = String(state.runs); break; }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  } catch (error) {
    progress.textContent = error.message;
  }
  $('extract').disabled = selected.size === 0;
});

if (location.search.includes('grimkit_token=')) history.replaceState(null, '', '/' + location.hash);
start().catch((error) => viewPane.replaceChildren(element('p', { class: 'error', text: error.message })));
