// SPDX-License-Identifier: MIT
// Opens Tolb's web pages in the system's Chromium through playwright-core
// and checks them as a reader meets them: the axe-core audit (WCAG 2.2 A
// and AA, best practice) at 360, 768 and 1440 pixels in light and dark, no
// sideways scroll of the page itself, dates and confirmation numbers whole
// on one line, and every chart's axis as the browser places it. Prints the
// pages to PDF on A4 and Letter and takes screenshots where asked.
//
// usage: node audit_pages.mjs CHROMIUM PLAN.json RESULT.json
// PLAN.json: [{"name", "path", "pdf_dir", "screenshots": [[width, height, file]]}]
// RESULT.json gets {name: [problem, ...]} for every page.

import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const WIDTHS = [360, 768, 1440];
const SCHEMES = ['light', 'dark'];
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'];

// Runs in the page: the layout checks and the axes of every chart.
function layoutProblems() {
  const problems = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth + 1) {
    problems.push(`the page scrolls sideways: ${root.scrollWidth} px in ${root.clientWidth}`);
  }
  // Nothing scrolls sideways but a region marked as such and reachable.
  for (const el of document.querySelectorAll('body *')) {
    if (el.scrollWidth <= el.clientWidth + 1) continue;
    const style = getComputedStyle(el);
    if (style.overflowX !== 'auto' && style.overflowX !== 'scroll') continue;
    if (el.getAttribute('role') !== 'region' || el.tabIndex < 0 ||
        !(el.getAttribute('aria-label') || el.getAttribute('aria-labelledby'))) {
      problems.push(`an unmarked region scrolls sideways: <${el.tagName.toLowerCase()} class="${el.className}">`);
    }
  }
  // A date or a confirmation number on one line, never broken inside.
  const whole = [...document.querySelectorAll('.date, .confirm')].slice(0, 400);
  for (const el of whole) {
    if (!el.textContent.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
    if (lines.size > 1) {
      problems.push(`"${el.textContent}" breaks over ${lines.size} lines`);
      break;
    }
  }
  // The headline's figures stay within their cards.
  for (const figure of document.querySelectorAll('.headline .figure')) {
    const card = figure.parentElement.getBoundingClientRect();
    const box = figure.getBoundingClientRect();
    if (box.right > card.right + 0.5 || figure.scrollWidth > figure.clientWidth + 1) {
      problems.push(`headline figure "${figure.textContent}" spills out of its card`);
    }
  }
  return problems.concat(axisProblems());

  function value(text) {
    const m = /^(-?[\d,]*\.?\d+)([kMB]?)$/.exec(text.trim());
    if (!m) return NaN;
    const unit = { '': 1, k: 1e3, M: 1e6, B: 1e9 }[m[2]];
    return parseFloat(m[1].replace(/,/g, '')) * unit;
  }

  function evenStep(step) {
    const power = Math.pow(10, Math.floor(Math.log10(step) + 1e-9));
    const mantissa = step / power;
    return [1, 2, 2.5, 5, 10].some((m) => Math.abs(mantissa - m) < 1e-6);
  }

  function overlaps(a, b) {
    return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 &&
      b.top < a.bottom - 0.5;
  }

  function axisProblems() {
    const found = [];
    for (const svg of document.querySelectorAll('.chart svg')) {
      const id = svg.querySelector('title')?.id || '?';
      const ticks = [...svg.querySelectorAll('text.tick')];
      if (ticks.length < 2) {
        found.push(`${id}: ${ticks.length} axis labels`);
        continue;
      }
      const values = ticks.map((t) => value(t.textContent));
      if (values.some(Number.isNaN)) {
        found.push(`${id}: unreadable axis labels ${ticks.map((t) => t.textContent)}`);
        continue;
      }
      const step = values[1] - values[0];
      if (values[0] !== 0 || !(step > 0) || !evenStep(step)) {
        found.push(`${id}: axis ${values} does not step by 1, 2, 2.5 or 5 times a power of ten`);
      }
      values.forEach((v, i) => {
        if (Math.abs(v - i * step) > step * 1e-6) found.push(`${id}: uneven steps ${values}`);
      });
      if (id.startsWith('lead-chart') && !Number.isInteger(step)) {
        found.push(`${id}: counts step by ${step}`);
      }
      // Vertical when the labels stand one above the other.
      const boxes = ticks.map((t) => t.getBoundingClientRect());
      const vertical = Math.abs(boxes[0].top - boxes[boxes.length - 1].top) > 1;
      const at = (box) => (vertical ? (box.top + box.bottom) / 2 : (box.left + box.right) / 2);
      const top = values[values.length - 1];
      const zeroAt = at(boxes[0]);
      const topAt = at(boxes[boxes.length - 1]);
      const place = (v) => zeroAt + ((topAt - zeroAt) * v) / top;
      const pixel = Math.abs(topAt - zeroAt) / top;
      boxes.forEach((box, i) => {
        if (Math.abs(at(box) - place(values[i])) > 1.5) {
          found.push(`${id}: label ${ticks[i].textContent} stands off its height`);
        }
      });
      for (const rect of svg.querySelectorAll('rect[data-value]')) {
        const v = parseFloat(rect.dataset.value);
        const box = rect.getBoundingClientRect();
        const end = vertical ? box.top : box.right;
        // A bar of no value is a hairline at the base.
        const want = v > 0 ? place(v) : place(0) + (vertical ? -1 : 1) * Math.max(pixel, 1);
        if (v > 0 && Math.abs(end - want) > 1.5) {
          found.push(`${id}: a bar of ${v} reaches ${((vertical ? zeroAt - end : end - zeroAt) / (vertical ? zeroAt - topAt : topAt - zeroAt) * top).toFixed(2)}`);
          break;
        }
      }
      // Room for every label: none runs into another or into a title.
      const titles = [...svg.querySelectorAll('text.axis-title')].map((t) => t.getBoundingClientRect());
      const labels = [...svg.querySelectorAll('text.label')].map((t) => t.getBoundingClientRect());
      for (const box of boxes.concat(labels)) {
        if (titles.some((t) => overlaps(box, t))) {
          found.push(`${id}: a label runs into an axis title`);
          break;
        }
      }
      for (let i = 1; i < labels.length; ++i) {
        if (overlaps(labels[i - 1], labels[i])) {
          found.push(`${id}: labels under the axis run into each other`);
          break;
        }
      }
    }
    return found;
  }
}

// The audit and the layout at one width in one colour scheme.
async function auditView(browser, url, width, scheme) {
  const problems = [];
  const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
  const page = await context.newPage();
  const fetched = [];
  page.on('request', (request) => {
    if (request.url() !== url) fetched.push(request.url());
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(async (tags) => {
    // eslint-disable-next-line no-undef
    return await axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
  }, AXE_TAGS);
  for (const violation of result.violations) {
    problems.push(`${width} px ${scheme}: axe ${violation.id} (${violation.impact}) on ${violation.nodes.length} nodes: ${violation.nodes.slice(0, 2).map((n) => n.target.join(' ')).join('; ')}`);
  }
  for (const problem of await page.evaluate(layoutProblems)) {
    problems.push(`${width} px ${scheme}: ${problem}`);
  }
  if (fetched.length) problems.push(`the page fetched ${fetched.slice(0, 3)}`);
  await context.close();
  return problems;
}

async function auditPage(browser, entry) {
  const started = Date.now();
  const url = 'file://' + entry.path;
  // The six views side by side: each is a renderer of its own.
  const views = WIDTHS.flatMap((width) => SCHEMES.map((scheme) => auditView(browser, url, width, scheme)));
  const problems = (await Promise.all(views)).flat();
  const context = await browser.newContext({ colorScheme: 'light' });
  const page = await context.newPage();
  for (const [width, height, file] of entry.screenshots || []) {
    await page.setViewportSize({ width, height });
    await page.goto(url, { waitUntil: 'load' });
    await page.screenshot({ path: file });
  }
  if (entry.pdf_dir) {
    await page.goto(url, { waitUntil: 'load' });
    for (const format of ['A4', 'Letter']) {
      try {
        await page.pdf({ path: join(entry.pdf_dir, `${format}.pdf`), format, timeout: 300000 });
      } catch (error) {
        problems.push(`printing on ${format} failed: ${error.message.split('\n')[0]}`);
      }
    }
  }
  await context.close();
  process.stderr.write(`audit_pages: ${entry.name} in ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
  return problems;
}

async function main() {
  const [chromiumPath, planPath, resultPath] = process.argv.slice(2);
  const plan = JSON.parse(readFileSync(planPath, 'utf8'));
  // Playwright starts the browser headless on a fresh profile of its own.
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const results = {};
  try {
    for (const entry of plan) {
      results[entry.name] = await auditPage(browser, entry);
    }
  } finally {
    await browser.close();
  }
  writeFileSync(resultPath, JSON.stringify(results, null, 1));
}

await main();
