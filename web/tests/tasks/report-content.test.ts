// A report's result on the page: structured sections, Markdown through the note editor, and a result
// that does not parse.
import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useCallableClientForTests } from '../../core/gateway/callable-client';
import ReportContent from '../../tasks/reports/ReportContent.vue';
import type { ReportRecord } from '../../tasks/reports/model';
import { answeringClient, mountWithMessages, signedInWith } from './helpers';

const HOSTILE = '<img src=x onerror="window.__hostile=1"><script>window.__hostile=2</script>';

const report = (result: string, isJson: boolean): ReportRecord => ({
  id: 'r1',
  title: 'Your week',
  result,
  isJson,
  // Noon local time on a Wednesday.
  createdAt: { _seconds: new Date(2026, 2, 4, 12).getTime() / 1000 },
});

async function shown(record: ReportRecord) {
  const wrapper = mountWithMessages(ReportContent, { props: { report: record }, attachTo: document.body });
  await flushPromises();
  await flushPromises();
  return wrapper;
}

beforeEach(() => {
  signedInWith({});
  answeringClient(() => ({}));
});
afterEach(() => {
  useCallableClientForTests(null);
  document.body.innerHTML = '';
  delete (window as { __hostile?: unknown }).__hostile;
});

describe('ReportContent', () => {
  it('shows a structured result member by member', async () => {
    const result = JSON.stringify({
      insights: `You shipped **three** things. ${HOSTILE}`,
      highlights: [
        { title: 'Recorder', content: 'Chunks arrive in order.', follow_up: ['Record a demo', { label: 'Share it' }] },
        { title: 'Docs', follow_up: [{ other: 1 }] },
      ],
      nextSteps: 'Write the README.',
      reasoning: 'From your updates.',
    });
    const wrapper = await shown(report(result, true));
    expect(wrapper.get('[data-testid="report-date"]').text()).toBe('Wednesday, Mar 4');
    expect(wrapper.get('[data-testid="report-title"]').text()).toBe('Your week');
    const sections = wrapper.findAll('[data-testid="report-section"]');
    expect(
      sections.map((section) => [
        section.attributes('data-key'),
        section.find('h2').exists() ? section.get('h2').text() : null,
      ]),
    ).toEqual([
      ['insights', null],
      ['highlights', 'Highlights'],
      ['nextSteps', 'NextSteps'],
      ['reasoning', null],
    ]);
    // Markdown becomes formatting; markup the model wrote does not become elements.
    const insights = sections[0]!.get('.ProseMirror');
    expect(insights.get('strong').text()).toBe('three');
    expect(insights.find('img').exists()).toBe(false);
    expect(wrapper.html()).not.toContain('<script');
    expect((window as { __hostile?: unknown }).__hostile).toBeUndefined();
    expect(wrapper.findAll('[data-testid="report-item-title"]').map((title) => title.text())).toEqual([
      'Recorder',
      'Docs',
    ]);
    expect(wrapper.findAll('[data-testid="report-follow-up"]').map((row) => row.text())).toEqual([
      'Record a demo',
      'Share it',
    ]);
    expect(wrapper.get('.report-follow-up-debug').text()).toContain('Debug mode:');
  });

  it('shows a plain result as one Markdown note', async () => {
    const wrapper = await shown(report(`## Team pulse\n\n- Two tasks\n- One roadmap\n\n${HOSTILE}`, false));
    const note = wrapper.get('.ProseMirror');
    expect(note.get('h2').text()).toBe('Team pulse');
    expect(note.findAll('li').map((item) => item.text())).toEqual(['Two tasks', 'One roadmap']);
    expect(note.find('img').exists()).toBe(false);
    expect(wrapper.find('[data-testid="report-title"]').exists()).toBe(false);
  });

  it.each([
    ['text that is not JSON', '{"insights": "cut off'],
    ['JSON that is not an object', '["a", "b"]'],
  ])('shows "Error" for %s', async (_name, result) => {
    const wrapper = await shown(report(result, true));
    expect(wrapper.get('[data-testid="report-error"]').text()).toBe('Error');
    expect(wrapper.findAll('[data-testid="report-section"]')).toEqual([]);
  });
});
