// The reports list: newest first, each report once with its scope, and the reports a notification
// announced reading as new until opened, per user.
import { describe, expect, it } from 'vitest';
import type { ReportRecord } from '../../tasks/reports/model';
import {
  listReports,
  openedReportsKey,
  openedReportsText,
  readOpenedReports,
  unreadReportIds,
} from '../../tasks/reports/report-list';

const report = (id: string, seconds?: number): ReportRecord => ({
  id,
  title: id,
  result: '',
  isJson: false,
  ...(seconds === undefined ? {} : { createdAt: { _seconds: seconds } }),
});

describe('the reports list', () => {
  it('lists every report once, newest first, with its scope and unread mark', () => {
    const listed = listReports(
      [
        report('mine-old', 100),
        report('team-new', 300),
        report('mine-new', 200),
        report('mine-old', 100),
        report('undated'),
      ],
      { 'mine-old': 'my', 'team-new': 'team', 'mine-new': 'my' },
      new Set(['team-new']),
    );
    expect(listed.map((item) => [item.report.id, item.scope, item.unread])).toEqual([
      ['team-new', 'team', true],
      ['mine-new', 'my', false],
      ['mine-old', 'my', false],
      ['undated', 'my', false],
    ]);
  });

  it('marks unread only the reports of report notifications not opened yet', () => {
    const notifications = [
      { type: 'report', resourceId: 'r1' },
      { type: 'report', resourceId: 'r2' },
      { type: 'comment', resourceId: 'r3' },
      { type: 'report', resourceId: 42 },
      { type: 'report' },
    ];
    expect([...unreadReportIds(notifications, new Set(['r2']))]).toEqual(['r1']);
  });

  it('keeps the opened reports per user, bounded, and survives a damaged list', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (key: string) => store.get(key) ?? null };
    let opened = readOpenedReports(storage, 'ada');
    for (let i = 0; i < 600; i += 1) {
      store.set(openedReportsKey('ada'), openedReportsText(opened, `r${i}`));
      opened = readOpenedReports(storage, 'ada');
    }
    expect(opened.size).toBe(500);
    expect(opened.has('r599')).toBe(true);
    expect(opened.has('r0')).toBe(false);
    expect(readOpenedReports(storage, 'grace').size).toBe(0);
    store.set(openedReportsKey('grace'), '{not json');
    expect(readOpenedReports(storage, 'grace').size).toBe(0);
    store.set(openedReportsKey('grace'), '["r1", 7, null]');
    expect([...readOpenedReports(storage, 'grace')]).toEqual(['r1']);
  });
});
