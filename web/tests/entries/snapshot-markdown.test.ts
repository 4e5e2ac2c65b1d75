// The service's "Team as text" export read through the client's own Markdown renderer, as the
// export modal shows it: whatever members typed stays text, in the structure the service wrote.
import { describe, expect, it } from 'vitest';
import { snapshotMarkdown, type SnapshotContent } from '../../../emulators/functions/src/snapshot-markdown';
import { markdownToSafeHtml } from '../../editor/sanitize';

// Texts Markdown would read as structure, each as a member might type it.
const TYPED: ReadonlyArray<readonly [string, string]> = [
  ['a setext heading', 'Quarterly\n==='],
  ['a setext heading of dashes', 'Quarterly\n---'],
  ['a setext heading after a carriage return', 'Quarterly\r===\nNext\r\n---'],
  ['bullet lists', '- one\n+ two\n* three'],
  ['ordered lists', '1. one\n2) two\n10. ten'],
  ['a table', '| a | b |\n|---|---|\n| 1 | 2 |'],
  ['a table without edges', 'a | b\n--- | ---\n1 | 2'],
  ['HTML blocks', '<div>\n<!-- x -->\n<script>alert(1)</script>\n</p>'],
  ['inline HTML and an entity', 'a <b>bold</b> &amp; <img src=x onerror=alert(1)>'],
  ['a blockquote', '> quoted'],
  ['fences', '```js\ncode\n~~~'],
  ['ATX headings', '# Big\n###### small'],
  ['thematic breaks', '***\n___\n- - -'],
  ['a link definition and a link', '[x]: https://example.com\n[x] and [y](javascript:alert(1)) and <https://e.x>'],
  ['emphasis, code and strikethrough', '*a* _b_ **c** `d` ~~e~~'],
  ['a hard break and backslashes', 'end\\\nC:\\path\\'],
  ['indented code', '    indented\n\tand tabbed'],
];

// A line as the export keeps it: trimmed, and a carriage return ends a line as "\n" does.
const linesOf = (text: string) =>
  text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');

function render(content: SnapshotContent): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = markdownToSafeHtml(snapshotMarkdown(content));
  return root;
}

const tags = (root: HTMLElement) => [...root.querySelectorAll('*')].map((element) => element.tagName.toLowerCase());

describe('the export through the Markdown renderer', () => {
  it.each(TYPED)('an entry holding %s reads as its text', (_, text) => {
    const root = render({
      organizationName: 'Team',
      vision: '',
      values: '',
      goals: [],
      entries: [{ title: 'Entry', meta: ['Author', '1 March 2025'], text }],
      daysRange: 7,
    });
    expect(tags(root)).toEqual([
      'h1',
      'h2',
      'h3',
      'p',
      'em',
      'p',
      ...linesOf(text)
        .slice(1)
        .map(() => 'br'),
    ]);
    const paragraphs = root.querySelectorAll('p');
    expect(paragraphs[1]!.textContent).toBe(linesOf(text).join('\n'));
  });

  it('every field of the export stays text where the service put it', () => {
    const typed = TYPED.map(([, text]) => text);
    const content: SnapshotContent = {
      organizationName: typed.join(' '),
      vision: typed.join('\n\n'),
      values: typed[0]!,
      goals: typed,
      members: typed.map((name, index) => ({ name, role: typed[(index + 1) % typed.length]! })),
      entries: typed.map((text, index) => ({ title: text, meta: [text, 'today', typed[index]!], text })),
      daysRange: 1,
    };
    const root = render(content);
    const oneLine = (text: string) => text.replace(/\s+/g, ' ').trim();
    expect(root.querySelectorAll('h1')).toHaveLength(1);
    expect(root.querySelector('h1')!.textContent).toBe(oneLine(content.organizationName));
    expect([...root.querySelectorAll('h2')].map((h) => h.textContent)).toEqual([
      'Vision',
      'Values',
      'Goals',
      'Members',
      'Recent entries (last 1 day)',
    ]);
    expect([...root.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(typed.map(oneLine));
    const lists = root.querySelectorAll('ul');
    expect(lists).toHaveLength(2);
    expect([...lists[0]!.children].map((item) => item.textContent)).toEqual(typed.map(oneLine));
    expect([...lists[1]!.children].map((item) => item.textContent)).toEqual(
      content.members!.map(({ name, role }) => `${oneLine(name)} (${oneLine(role)})`),
    );
    expect(new Set(tags(root))).toEqual(new Set(['h1', 'h2', 'h3', 'p', 'br', 'ul', 'li', 'strong', 'em']));
    expect(root.querySelectorAll('a, img, code, pre, table, blockquote, hr, ol, s, del')).toHaveLength(0);
  });
});
