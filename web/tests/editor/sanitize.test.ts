import type { JSONContent } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import {
  markdownToSafeHtml,
  replyMarkdownToSafeHtml,
  safeLinkHref,
  safeMediaStyle,
  safeWrapperStyle,
  sanitizeDocument,
  sanitizeHtml,
} from '../../editor/sanitize';

// What a hostile fragment must never carry once sanitised.
function assertInert(html: string) {
  const host = document.createElement('div');
  host.innerHTML = html;
  for (const element of Array.from(host.querySelectorAll('*'))) {
    expect(['script', 'iframe', 'object', 'embed', 'svg', 'style', 'form', 'base', 'meta', 'link']).not.toContain(
      element.localName,
    );
    for (const attribute of Array.from(element.attributes)) {
      expect(attribute.name.startsWith('on'), `${attribute.name} on ${element.localName}`).toBe(false);
      if (attribute.name === 'href') expect(attribute.value).toMatch(/^(https?|mailto|tel):/i);
      if (attribute.name === 'src') expect(attribute.value).toMatch(/^https?:/i);
      if (attribute.name === 'style')
        expect(attribute.value).not.toMatch(/position|z-index|inset|top|left|background|url\(/i);
    }
  }
}

describe('sanitiser', () => {
  it.each([
    ['javascript link', '<a href="javascript:alert(1)">x</a>'],
    ['javascript link with a tab in its scheme', '<a href="java\tscript:alert(1)">x</a>'],
    ['javascript link in entities', '<a href="&#106;avascript:alert(1)">x</a>'],
    ['data link', '<a href="data:text/html,<script>alert(1)</script>">x</a>'],
    ['vbscript link', '<a href="vbscript:msgbox(1)">x</a>'],
    ['onerror image', '<img src="x" onerror="alert(1)">'],
    ['javascript image', '<img src="javascript:alert(1)">'],
    ['iframe', '<iframe src="https://evil.example"></iframe>'],
    ['srcdoc iframe', '<iframe srcdoc="<script>alert(1)</script>"></iframe>'],
    ['svg script', '<svg><script>alert(1)</script></svg>'],
    ['svg onload', '<svg onload="alert(1)"><circle r="5"/></svg>'],
    ['script tag', '<script>alert(1)</script><p>ok</p>'],
    ['style tag', '<style>body{display:none}</style><p>ok</p>'],
    ['css overlay on a paragraph', '<p style="position:fixed;inset:0;z-index:9999;background:red">click me</p>'],
    [
      'css overlay on an image',
      '<img src="https://x.test/a.png" style="position:fixed;top:0;left:0;width:100vw;z-index:9999">',
    ],
    [
      'css overlay on a wrapper',
      '<div style="position:absolute;top:0;background:url(https://evil.example)"><img src="https://x.test/a.png"></div>',
    ],
    ['object', '<object data="https://evil.example/x.swf"></object>'],
    ['form', '<form action="https://evil.example"><input name="password"></form>'],
    ['base', '<base href="https://evil.example/">'],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
    ['mouseover', '<p onmouseover="alert(1)">hover</p>'],
    [
      'video poster and handlers',
      '<video src="https://x.test/v.mp4" poster="javascript:alert(1)" onplay="alert(1)"></video>',
    ],
    ['class on a paragraph', '<p class="fixed inset-0 z-50">x</p>'],
  ])('%s comes out inert', (_name, input) => {
    const output = sanitizeHtml(input);
    assertInert(output);
    assertInert(markdownToSafeHtml(input));
    expect(output).not.toMatch(/alert\(1\)|evil\.example/);
  });

  it('keeps what the editor needs', () => {
    const html =
      '<div style="display: flex; justify-content: flex-end; position: fixed"><img src="https://x.test/a.png" width="200" style="width: 120px; z-index: 5" alt="a"></div>' +
      '<p><a href="mailto:a@b.test">mail</a> <a href="tel:+1">call</a> <mark data-color="text-kimberly" class="text-kimberly bg-transparent">hi</mark></p>';
    const host = document.createElement('div');
    host.innerHTML = sanitizeHtml(html);
    expect(host.querySelector('div')!.getAttribute('style')).toBe('display: flex; justify-content: flex-end;');
    expect(host.querySelector('img')!.getAttribute('style')).toBe('width: 120px; height: auto; cursor: pointer;');
    expect(host.querySelector('img')!.getAttribute('width')).toBe('200');
    expect([...host.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['mailto:a@b.test', 'tel:+1']);
    expect(host.querySelector('mark')!.className).toBe('text-kimberly bg-transparent');
  });

  it.each([
    ['https://a.test/x', 'https://a.test/x'],
    ['  http://a.test ', 'http://a.test'],
    ['MAILTO:a@b.test', 'MAILTO:a@b.test'],
    ['javascript:alert(1)', null],
    ['\u0001javascript:alert(1)', null],
    ['/relative', null],
    ['ftp://a.test', null],
  ])('link %j', (href, expected) => {
    expect(safeLinkHref(href)).toBe(expected);
  });

  it('reduces media styles to width and alignment', () => {
    expect(safeMediaStyle('width: 300px; position: fixed; z-index: 99')).toBe(
      'width: 300px; height: auto; cursor: pointer;',
    );
    expect(safeMediaStyle('position:fixed')).toBe('width: auto; height: auto; cursor: pointer;');
    expect(safeWrapperStyle('display:flex; justify-content: flex-start; position: fixed')).toBe(
      'display: flex; justify-content: flex-start;',
    );
    expect(safeWrapperStyle('anything')).toBe('display: flex; justify-content: center;');
  });

  it('makes a stored document safe without changing its shape', () => {
    const hostile: JSONContent = {
      type: 'doc',
      content: [
        {
          type: 'paragraph',
          content: [
            {
              type: 'text',
              text: 'x',
              marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }, { type: 'bold' }],
            },
          ],
        },
        {
          type: 'paragraph',
          content: [
            {
              type: 'image',
              attrs: {
                src: 'javascript:alert(1)',
                style: 'position:fixed;width:10px',
                wrapperStyle: 'position:fixed',
                class: 'fixed inset-0',
              },
            },
          ],
        },
        { type: 'fileViewer', attrs: { documentUrls: ['https://a.test/f.pdf', 'javascript:alert(1)'] } },
      ],
    };
    const safe = sanitizeDocument(hostile);
    expect(safe.content![0]!.content![0]!.marks).toEqual([{ type: 'bold' }]);
    expect(safe.content![1]!.content![0]!.attrs).toMatchObject({
      src: null,
      style: 'width: 10px; height: auto; cursor: pointer;',
      wrapperStyle: 'display: flex; justify-content: center;',
      class: 'image-wrapper',
    });
    expect(safe.content![2]!.attrs).toEqual({ documentUrls: ['https://a.test/f.pdf'] });
    expect(hostile.content![0]!.content![0]!.marks).toHaveLength(2);
  });

  it.each([
    ['a class that lays it over the page', { class: 'fixed inset-0 z-50 block w-full h-full bg-white' }],
    ['a style of its own', { style: 'position:fixed;inset:0' }],
    ['a target of its own', { target: '_top', rel: 'opener' }],
    ['an attribute the editor does not know', { onclick: 'alert(1)', 'data-x': 'y' }],
  ])('keeps of a link only its address and the fixed target and rel: %s', (_, extra) => {
    const note = {
      type: 'doc',
      content: [
        {
          type: 'paragraph',
          content: [
            { type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href: 'https://x.test/a', ...extra } }] },
          ],
        },
      ],
    };
    expect(sanitizeDocument(note).content[0]!.content[0]!.marks).toEqual([
      { type: 'link', attrs: { href: 'https://x.test/a', target: '_blank', rel: 'noopener noreferrer nofollow' } },
    ]);
  });
});

describe("an AI reply's Markdown", () => {
  function rendered(text: string) {
    const host = document.createElement('div');
    host.innerHTML = replyMarkdownToSafeHtml(text);
    return host;
  }

  it('shows as formatted text, with its line breaks kept', () => {
    const host = rendered('## Summary\nWe ship **Friday**.\nThen review.\n\n- Anna: budget\n- Ben: hiring');
    expect(host.querySelector('h2')!.textContent).toBe('Summary');
    expect(host.querySelector('strong')!.textContent).toBe('Friday');
    expect(host.querySelector('p')!.querySelectorAll('br')).toHaveLength(1);
    expect([...host.querySelectorAll('li')].map((item) => item.textContent)).toEqual(['Anna: budget', 'Ben: hiring']);
    expect(host.textContent).not.toContain('##');
  });

  it.each([
    ['a tag of its own', '<b>loud</b> words', '<b>loud</b> words'],
    ['an image with a handler', '<img src="https://x.test/a.png" onerror="alert(1)">', '<img src='],
    ['a script', '## Hi\n<script>alert(1)</script>', '<script>alert(1)</script>'],
    ['a link overlay', '<a href="https://x.test" class="fixed inset-0">x</a>', '<a href='],
  ])('keeps %s as text, never as markup', (_name, text, shown) => {
    const host = rendered(text);
    expect(host.querySelectorAll('b, img, script, a')).toHaveLength(0);
    expect(host.textContent).toContain(shown);
    assertInert(host.innerHTML);
  });

  it('follows only safe Markdown links', () => {
    const host = rendered('[notes](https://x.test/n) and [run](javascript:alert(1))');
    expect([...host.querySelectorAll('a')].map((link) => link.getAttribute('href'))).toEqual(['https://x.test/n']);
  });
});
